// SPDX-License-Identifier: GPL-3.0-or-later
// The blur's byte operations on 16-byte vectors: baseline x86-64, and
// WebAssembly's 128-bit vectors through the same intrinsics. Internal linkage,
// one copy per file.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace vz {
namespace {

struct Sse2 {
    using Vec = __m128i;
    static constexpr int width = 16;
    static Vec load(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const Vec*>(p));
    }
    static void store(std::uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
    static Vec set1(char c) { return _mm_set1_epi8(c); }
    static Vec zero() { return _mm_setzero_si128(); }
    static Vec add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
    static Vec subs(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    static Vec avg(Vec a, Vec b) { return _mm_avg_epu8(a, b); }
    static Vec bitxor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec bitor_(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec bitand_(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
    static Vec cmpeq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static bool all_zero(Vec v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero())) == 0xFFFF; }
    static std::uint8_t last(Vec v) {
        return static_cast<std::uint8_t>(_mm_extract_epi16(v, 7) >> 8);
    }
    // The pixels one place to the left: cur moved up a byte, prev's last byte first.
    static Vec shift_in(Vec prev, Vec cur) {
        return _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
    }
};

}  // namespace
}  // namespace vz
