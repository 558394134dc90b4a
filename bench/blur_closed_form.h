// The blur pass with no chain of sweeps: each row in a fixed number of steps,
// whatever the picture. Included by one file per instruction set, after its
// target switch, with that set's byte operations as V (those of the row code
// plus shift<n>, gt_bits, first_bytes, mask64 and select64). A trial of the method against
// blur_decay's sweeps, for the benchmark's table.
//
// A pixel is f_x(left) = max(floor((left + c[x] - 4) / 4), 0) with
// c[x] = up + right + down, all known before the row starts. Four steps
// compose in closed form:
//   p[x] = max(floor((p[x-4] + S[x]) / 256), M[x]),
//   S[x] = sum over k < 4 of 4^k (c[x-3+k] - 4),   M[x] = f_x(f_x-1(f_x-2(0))),
// and as p[x-4] < 256 it moves the quotient by at most one: p[x] is either
// lo = max(floor(S / 256), M) or hi = max(floor(S / 256) + 1, M), hi exactly
// when p[x-4] + (S mod 256) >= 256. Whether p[x-4] is its own lo or hi is the
// same question four places back, so the choices form four interleaved carry
// chains (generate: even lo[x-4] carries; propagate: hi[x-4] would), which one
// multi-word addition per chain resolves for the whole row at once.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/vga.h"

namespace vz::bench {
namespace {

constexpr int closed_words = surface_width / 64;
static_assert(surface_width % 64 == 0);

// Carry into each bit of one chain: the chain's bits of `propagate` and
// `generate` (generate within propagate), every other bit passing a carry on.
void chain_carries(const std::uint64_t* generate, const std::uint64_t* propagate, std::uint64_t chain_bits,
                   std::uint64_t* out) {
    unsigned char carry = 0;
    for (int w = 0; w < closed_words; ++w) {
        const std::uint64_t a = (propagate[w] & chain_bits) | ~chain_bits;
        const std::uint64_t b = generate[w] & chain_bits;
        unsigned long long sum;
        carry = _addcarry_u64(carry, a, b, &sum);
        const std::uint64_t carry_in = sum ^ a ^ b;
        out[w] |= (b | (a & carry_in)) & chain_bits;
    }
}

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
    alignas(64) std::uint8_t lo[pad + surface_width]{}, hi[pad + surface_width]{}, room[surface_width];
    alignas(64) std::uint8_t generates[surface_width], propagates[surface_width];
    const std::uint8_t* up = row - surface_width;
    const std::uint8_t* down = row + surface_width;
    std::uint16_t* const cx = c + pad;
    for (int x = -pad; x < 0; ++x) cx[x] = 0;
    for (int x = 0; x < surface_width; ++x) cx[x] = std::uint16_t(up[x] + row[x + 1] + down[x]);
    for (int x = 0; x < surface_width; ++x) {
        // M: the three steps after a clamp at 0.
        const std::uint16_t m = closed_step(closed_step(closed_step(0, cx[x - 2]), cx[x - 1]), cx[x]);
        // S + 512, which fits 16 bits: c is at most 765, and 765 x 85 + 172 < 65536.
        const std::uint16_t s = std::uint16_t(cx[x - 3] + (cx[x - 2] << 2) + (cx[x - 1] << 4) + (cx[x] << 6) + 172);
        const std::uint16_t q = s >> 8;  // floor(S / 256) + 2
        lo[pad + x] = std::uint8_t(std::max<std::uint16_t>(std::uint16_t(std::max<std::uint16_t>(q, 2) - 2), m));
        hi[pad + x] = std::uint8_t(std::max<std::uint16_t>(std::uint16_t(std::max<std::uint16_t>(q, 1) - 1), m));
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
        chain_carries(generate, propagate, std::uint64_t{0x1111111111111111} << chain, carries);
    // A pixel is hi where the pixel four places back carries into it.
    for (int w = 0; w < closed_words; ++w)
        V::select64(carries[w], lo + pad + 64 * w, hi + pad + 64 * w, row + 64 * w);
}

template <class V>
typename V::Vec times4(typename V::Vec v) {
    const typename V::Vec twice = V::add(v, v);
    return V::add(twice, twice);
}

// The same row in bytes, for rows whose upper neighbours are at most 254 (every
// row below the first: the pass never writes 255). lo is the four steps from
// 0 and hi the four steps from 255, each step the row code's byte form of
// max(floor((l + u + r + d) / 4) - 1, 0); S mod 256 needs only bytes too.
// (From 255 the steps give hi where S mod 256 > 0, and lo where it is 0, which
// is right too: there nothing carries in.)
// Each vector's neighbours to the left are moved in from the vector before
// in registers: loads across recent stores would wait for them.
template <class V>
void closed_form_row_bytes(std::uint8_t* row) {
    using Vec = typename V::Vec;
    constexpr int w = V::width;
    alignas(64) std::uint8_t lo[surface_width], hi[surface_width];
    std::uint64_t generate[closed_words], propagate[closed_words], carries[closed_words]{};
    const std::uint8_t* up = row - surface_width;
    const std::uint8_t* down = row + surface_width;
    const Vec one = V::set1(1), two = V::set1(2), all = V::set1(char(255)), offset = V::set1(char(172));
    // The first four pixels step by step from the left neighbour; they settle
    // the chains' first links.
    int left = row[-1];
    std::uint32_t first = 0;
    for (int x = 0; x < 4; ++x) {
        left = std::max((left + up[x] + row[x + 1] + down[x]) / 4 - 1, 0);
        first |= std::uint32_t(left) << (8 * x);
    }
    Vec x_before = V::zero(), y_before = V::zero(), c_before = V::zero(), lo_before = V::zero(),
        hi_before = V::zero();
    // A word of carry bits at a time, its vectors unrolled, so that the bits
    // gather in registers.
    for (int word = 0; word < closed_words; ++word) {
        std::uint64_t generates = 0, propagates = 0;
#pragma GCC unroll 4
        for (int at = 0; at < 64; at += w) {
            const int o = 64 * word + at;
            const Vec u = V::load(up + o), r = V::load(row + o + 1), d = V::load(down + o);
            const Vec x0 = V::add(u, V::andnot(V::bitxor(r, d), one)), y0 = V::avg(r, d);
            const Vec c0 = V::add(V::add(u, r), d);
            const Vec xs[4] = {V::template shift<3>(x_before, x0), V::template shift<2>(x_before, x0),
                               V::template shift<1>(x_before, x0), x0};
            const Vec ys[4] = {V::template shift<3>(y_before, y0), V::template shift<2>(y_before, y0),
                               V::template shift<1>(y_before, y0), y0};
            Vec low = V::zero(), high = all;
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                low = V::subs(V::avg(V::avg(low, xs[k]), ys[k]), two);
                high = V::subs(V::avg(V::avg(high, xs[k]), ys[k]), two);
            }
            if (o == 0) {
                // Made in registers: a load of bytes just stored would wait for them.
                const Vec exact = V::first_bytes(first), exact_mask = V::first_bytes(0xFFFFFFFF);
                low = V::bitor_(V::andnot(exact_mask, low), exact);
                high = V::bitor_(V::andnot(exact_mask, high), exact);
            }
            // S mod 256 by Horner's rule, wrapping in bytes; the carry needs more than 255 - it.
            Vec rest = c0;
            rest = V::add(times4<V>(rest), V::template shift<1>(c_before, c0));
            rest = V::add(times4<V>(rest), V::template shift<2>(c_before, c0));
            rest = V::add(times4<V>(rest), V::template shift<3>(c_before, c0));
            const Vec room = V::bitxor(V::add(rest, offset), all);
            generates |= V::gt_bits(V::template shift<4>(lo_before, low), room) << at;
            propagates |= V::gt_bits(V::template shift<4>(hi_before, high), room) << at;
            V::store(lo + o, low);
            V::store(hi + o, high);
            x_before = x0, y_before = y0, c_before = c0, lo_before = low, hi_before = high;
        }
        generate[word] = generates;
        propagate[word] = propagates;
    }
    generate[0] &= ~std::uint64_t{0xF};  // the first four pixels are exact
    propagate[0] &= ~std::uint64_t{0xF};
    for (int chain = 0; chain < 4; ++chain)
        chain_carries(generate, propagate, std::uint64_t{0x1111111111111111} << chain, carries);
    // A pixel is hi where the pixel four places back carries into it.
    for (int i = 0; i < closed_words; ++i) V::select64(carries[i], lo + 64 * i, hi + 64 * i, row + 64 * i);
}

// A row whose neighbours are all 0, with a left neighbour of at most 7, is all
// 0: every sum is below 8.
template <class V>
bool dark_row(const std::uint8_t* row) {
    typename V::Vec inputs = V::zero();
    for (int o = 0; o < surface_width; o += V::width)
        inputs = V::bitor_(inputs, V::bitor_(V::load(row - surface_width + o),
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
            closed_form_row_bytes<V>(row);
    }
}

}  // namespace
}  // namespace vz::bench
