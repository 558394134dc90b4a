// SPDX-License-Identifier: GPL-3.0-or-later
// The blur's byte operations on 64-byte vectors, for the files built for
// AVX-512BW: included after their target switch, so that nothing here is built
// for a set the processor may lack. Internal linkage, one copy per file.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace vz {
namespace {

struct Avx512 {
    using Vec = __m512i;
    static constexpr int width = 64;
    static Vec load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(std::uint8_t* p, Vec v) { _mm512_storeu_si512(p, v); }
    static Vec set1(char c) { return _mm512_set1_epi8(c); }
    static Vec zero() { return _mm512_setzero_si512(); }
    static Vec add(Vec a, Vec b) { return _mm512_add_epi8(a, b); }
    static Vec subs(Vec a, Vec b) { return _mm512_subs_epu8(a, b); }
    static Vec avg(Vec a, Vec b) { return _mm512_avg_epu8(a, b); }
    static Vec bitxor(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm512_andnot_si512(a, b); }
    // The pixels n places to the left. Within each 16-byte lane, the lane
    // below's bytes come from t: cur one lane up with prev's top lane first.
    template <int n>
    static Vec shift(Vec prev, Vec cur) {
        return _mm512_alignr_epi8(cur, _mm512_alignr_epi64(cur, prev, 6), 16 - n);
    }
    // Bit i: a[i] > b[i], unsigned.
    static std::uint64_t gt_bits(Vec a, Vec b) { return _mm512_cmpgt_epu8_mask(a, b); }
    // out[i] = bit i of bits ? hi[i] : lo[i], for 64 bytes.
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi,
                         std::uint8_t* out) {
        store(out, _mm512_mask_blend_epi8(bits, load(lo), load(hi)));
    }
};

}  // namespace
}  // namespace vz
