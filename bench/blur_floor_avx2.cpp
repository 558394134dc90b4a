// The blur floors on 32-byte vectors. Every header shared with other files is
// included before the target switch; these run only where the CPU has AVX2.
#include <immintrin.h>

#include <cstdint>

#include "blur_floor.h"
#include "platform/vga.h"

#pragma GCC target("avx2")

#include "blur_counting.h"
#include "blur_sweep.h"

namespace vz::bench {

namespace {

// The byte operations of blur_decay's 32-byte row code.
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

void blur_sweep_avx2(const Surface& in, Surface& out) { sweep<Avx2>(in.data(), out.data()); }

BlurSweeps blur_decay_counted_avx2(Surface& surface) { return counted_pass<Avx2>(surface); }

}  // namespace vz::bench
