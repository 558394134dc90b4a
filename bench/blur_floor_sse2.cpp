// SPDX-License-Identifier: GPL-3.0-or-later
// The blur floors on 16-byte vectors, for any x86-64, and the choice of width
// that blur_decay makes.
#include <immintrin.h>

#include "blur_closed_form.h"
#include "blur_counting.h"
#include "blur_floor.h"
#include "blur_sweep.h"
#include "driver/isa.h"
#include "raster/blur_ops_sse2.h"

namespace vz::bench {

namespace {

// blur_decay's 16-byte operations, and what the floors and the closed form add.
struct Sse2 : vz::Sse2 {
    // Bit i of the result: byte i of flags (each 0 or 0xFF) is set.
    static std::uint64_t mask64(const std::uint8_t* flags) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t(unsigned(_mm_movemask_epi8(load(flags + 16 * i)))) << (16 * i);
        return bits;
    }
    // The pixels n places to the left: cur moved up n bytes, prev's last n first.
    template <int n>
    static Vec shift(Vec prev, Vec cur) {
        return _mm_or_si128(_mm_slli_si128(cur, n), _mm_srli_si128(prev, 16 - n));
    }
    // Bit i: a[i] > b[i], unsigned.
    static std::uint64_t gt_bits(Vec a, Vec b) {
        return unsigned(_mm_movemask_epi8(cmpeq(subs(a, b), zero()))) ^ 0xFFFF;
    }
    // out[i] = bit i of bits ? hi[i] : lo[i], for 64 bytes.
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi,
                         std::uint8_t* out) {
        const Vec place = _mm_set1_epi64x(std::int64_t(0x8040201008040201));
        for (int i = 0; i < 4; ++i) {
            Vec spread = _mm_cvtsi32_si128(int(bits >> (16 * i)) & 0xFFFF);
            spread = _mm_unpacklo_epi8(spread, spread);
            spread = _mm_unpacklo_epi16(spread, spread);
            spread = _mm_unpacklo_epi32(spread, spread);  // byte j/8 of the 16 bits in byte j
            const Vec take_hi = cmpeq(bitand_(spread, place), place);
            store(out + 16 * i,
                  bitor_(bitand_(take_hi, load(hi + 16 * i)), andnot(take_hi, load(lo + 16 * i))));
        }
    }
};

}  // namespace

void blur_sweep_sse2(const Surface& in, Surface& out) { sweep<Sse2>(in.data(), out.data()); }

BlurSweeps blur_decay_counted_sse2(Surface& surface) { return counted_pass<Sse2>(surface); }

void blur_closed_form_sse2(Surface& surface) { closed_form_pass<Sse2, false>(surface.data()); }
void blur_closed_form_dark_rows_sse2(Surface& surface) {
    closed_form_pass<Sse2, true>(surface.data());
}

// The sweeps of the blur the show runs here: the AVX-512 one sweeps on 32
// bytes too.
BlurSweeps blur_decay_counted(Surface& surface) {
    return chosen_isa() == Isa::sse2 ? blur_decay_counted_sse2(surface)
                                     : blur_decay_counted_avx2(surface);
}

}  // namespace vz::bench
