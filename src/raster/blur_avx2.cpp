// The blur pass on 32-byte vectors, x86-64 only. Its intrinsics need the AVX2
// target over the whole template, so the target wrapper is this file: every
// header is included before the target switch, so that nothing shared with
// other files is built for AVX2; blur_decay calls this only where has_avx2().
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "raster/blur.h"

#pragma GCC target("avx2")

#include "raster/blur_kernel.h"

namespace vz {

namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr int width = 32;
    static Vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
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
    static std::uint8_t last(Vec v) { return static_cast<std::uint8_t>(_mm256_extract_epi8(v, 31)); }
    static Vec shift_in(Vec prev, Vec cur) {
        return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 15);
    }
};

}  // namespace

void blur_decay_avx2(Surface& surface) { blur_rows<Avx2>(surface.data()); }

}  // namespace vz
#endif
