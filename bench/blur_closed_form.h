// SPDX-License-Identifier: GPL-3.0-or-later
// The blur pass with no chain of sweeps: each row in a fixed number of steps,
// whatever the picture. Included by one file per instruction set, after its
// target switch, with that set's byte operations as V (those of the row code
// plus shift<n>, gt_bits, mask64 and select64). The whole pass in closed form,
// against blur_decay's sweeps, for the benchmark's table: the rows below the
// first through the kernel's own closed_form_row_from. The closed form's
// derivation is at the top of src/raster/blur_closed_form.h.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/vga.h"
#include "raster/blur_closed_form.h"

namespace vz::bench {
namespace {

// One step after the left value l: max(floor((l + c) / 4) - 1, 0), in 16 bits
// so that the vectoriser keeps 16-bit lanes.
inline std::uint16_t closed_step(std::uint16_t l, std::uint16_t c) {
    const std::uint16_t quarter = std::uint16_t(l + c) >> 2;
    return std::uint16_t(std::max<std::uint16_t>(quarter, 1) - 1);
}

// The first row, whose upper neighbours may be 255, in 16-bit lanes left to
// the compiler's vectoriser.
template <class V>
void closed_form_row(std::uint8_t* row) {
    constexpr int pad = 8;
    alignas(64) std::uint16_t c[pad + surface_width];
    alignas(64) std::uint8_t lo[pad + surface_width]{}, hi[pad + surface_width]{},
        room[surface_width];
    alignas(64) std::uint8_t generates[surface_width], propagates[surface_width];
    const std::uint8_t* up = row - surface_width;
    const std::uint8_t* down = row + surface_width;
    std::uint16_t* const cx = c + pad;
    for (int x = -pad; x < 0; ++x) cx[x] = 0;
    for (int x = 0; x < surface_width; ++x) cx[x] = std::uint16_t(up[x] + row[x + 1] + down[x]);
    for (int x = 0; x < surface_width; ++x) {
        // M: the three steps after a clamp at 0.
        const std::uint16_t m =
            closed_step(closed_step(closed_step(0, cx[x - 2]), cx[x - 1]), cx[x]);
        // S + 512, which fits 16 bits: c is at most 765, and 765 x 85 + 172 < 65536.
        const std::uint16_t s =
            std::uint16_t(cx[x - 3] + (cx[x - 2] << 2) + (cx[x - 1] << 4) + (cx[x] << 6) + 172);
        const std::uint16_t q = s >> 8;  // floor(S / 256) + 2
        lo[pad + x] = std::uint8_t(
            std::max<std::uint16_t>(std::uint16_t(std::max<std::uint16_t>(q, 2) - 2), m));
        hi[pad + x] = std::uint8_t(
            std::max<std::uint16_t>(std::uint16_t(std::max<std::uint16_t>(q, 1) - 1), m));
        room[x] = std::uint8_t(~s);  // 255 - S mod 256: the carry needs more than this
    }
    // The first four pixels step by step from the left neighbour; they settle
    // the chains' first links.
    std::uint16_t left = row[-1];
    for (int x = 0; x < 4; ++x) {
        left = closed_step(left, cx[x]);
        lo[pad + x] = hi[pad + x] = std::uint8_t(left);
    }
    for (int x = 0; x < surface_width; ++x) {
        generates[x] = lo[pad + x - 4] > room[x] ? 0xFF : 0;
        propagates[x] = hi[pad + x - 4] > room[x] ? 0xFF : 0;
    }
    std::uint64_t generate[closed_words], propagate[closed_words], carries[closed_words]{};
    for (int w = 0; w < closed_words; ++w) {
        generate[w] = V::mask64(generates + 64 * w);
        propagate[w] = V::mask64(propagates + 64 * w);
    }
    generate[0] &= ~std::uint64_t{0xF};  // the first four pixels are exact
    propagate[0] &= ~std::uint64_t{0xF};
    for (int chain = 0; chain < 4; ++chain)
        chain_carries(0, generate, propagate, std::uint64_t{0x1111111111111111} << chain, carries);
    // A pixel is hi where the pixel four places back carries into it.
    for (int w = 0; w < closed_words; ++w)
        V::select64(carries[w], lo + pad + 64 * w, hi + pad + 64 * w, row + 64 * w);
}

// A row whose neighbours are all 0, with a left neighbour of at most 7, is all
// 0: every sum is below 8.
template <class V>
bool dark_row(const std::uint8_t* row) {
    typename V::Vec inputs = V::zero();
    for (int o = 0; o < surface_width; o += V::width)
        inputs = V::bitor_(
            inputs, V::bitor_(V::load(row - surface_width + o),
                              V::bitor_(V::load(row + o + 1), V::load(row + surface_width + o))));
    return V::all_zero(inputs) && row[-1] <= 7;
}

// With skip_dark, rows that dark_row finds are stored as 0 instead.
template <class V, bool skip_dark>
void closed_form_pass(std::uint8_t* p) {
    for (int y = 1; y < surface_height - 1; ++y) {
        std::uint8_t* row = p + y * surface_width;
        if (skip_dark && dark_row<V>(row))
            for (int o = 0; o < surface_width; o += V::width) V::store(row + o, V::zero());
        else if (y == 1)
            closed_form_row<V>(row);  // under row 0, which may hold 255
        else
            closed_form_row_from<V>(row, 0);  // the kernel's own
    }
}

}  // namespace
}  // namespace vz::bench
