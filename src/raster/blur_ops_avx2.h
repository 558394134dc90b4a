// SPDX-License-Identifier: GPL-3.0-or-later
// The blur's byte operations on 32-byte vectors, for the files built for AVX2
// or wider: included after their target switch, so that nothing here is built
// for a set the processor may lack. Internal linkage, one copy per file.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace vz {
namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr int width = 32;
    static Vec load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p));
    }
    static void store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
    static Vec set1(char c) { return _mm256_set1_epi8(c); }
    static Vec zero() { return _mm256_setzero_si256(); }
    static Vec add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    static Vec subs(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
    static Vec avg(Vec a, Vec b) { return _mm256_avg_epu8(a, b); }
    static Vec bitxor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec bitor_(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec bitand_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static bool all_zero(Vec v) { return _mm256_testz_si256(v, v) != 0; }
    static std::uint8_t last(Vec v) {
        return static_cast<std::uint8_t>(_mm256_extract_epi8(v, 31));
    }
    static Vec shift_in(Vec prev, Vec cur) { return shift<1>(prev, cur); }
    // The pixels n places to the left: cur moved up n bytes, prev's last n first.
    template <int n>
    static Vec shift(Vec prev, Vec cur) {
        return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - n);
    }
    // Bit i: a[i] > b[i], unsigned.
    static std::uint64_t gt_bits(Vec a, Vec b) {
        return ~unsigned(_mm256_movemask_epi8(cmpeq(subs(a, b), zero())));
    }
    // out[i] = bit i of bits ? hi[i] : lo[i], for 64 bytes.
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi,
                         std::uint8_t* out) {
        const Vec place = _mm256_set1_epi64x(std::int64_t(0x8040201008040201));
        const Vec which = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        for (int i = 0; i < 2; ++i) {
            const Vec spread =
                _mm256_shuffle_epi8(_mm256_set1_epi32(int(std::uint32_t(bits >> (32 * i)))), which);
            const Vec take_hi = cmpeq(bitand_(spread, place), place);
            store(out + 32 * i, _mm256_blendv_epi8(load(lo + 32 * i), load(hi + 32 * i), take_hi));
        }
    }
};

}  // namespace
}  // namespace vz
