// The blur floors on 32-byte vectors. Every header shared with other files is
// included before the target switch; these run only where the CPU has AVX2.
#include <immintrin.h>

#include <cstdint>

#include "blur_floor.h"
#include "platform/vga.h"

#pragma GCC target("avx2")

#include "blur_closed_form.h"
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
    static Vec first_bytes(std::uint32_t v) { return _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(v))); }
    // Bit i of the result: byte i of flags (each 0 or 0xFF) is set.
    static std::uint64_t mask64(const std::uint8_t* flags) {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(load(flags)))) |
               std::uint64_t(unsigned(_mm256_movemask_epi8(load(flags + 32)))) << 32;
    }
    template <int n>
    static Vec shift(Vec prev, Vec cur) {
        return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 16 - n);
    }
    // Bit i: a[i] > b[i], unsigned.
    static std::uint64_t gt_bits(Vec a, Vec b) {
        return ~unsigned(_mm256_movemask_epi8(cmpeq(subs(a, b), zero())));
    }
    // out[i] = bit i of bits ? hi[i] : lo[i], for 64 bytes.
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi, std::uint8_t* out) {
        const Vec place = _mm256_set1_epi64x(std::int64_t(0x8040201008040201));
        const Vec which = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                           3, 3, 3, 3, 3, 3, 3, 3);
        for (int i = 0; i < 2; ++i) {
            const Vec spread = _mm256_shuffle_epi8(_mm256_set1_epi32(int(std::uint32_t(bits >> (32 * i)))), which);
            const Vec take_hi = cmpeq(bitand_(spread, place), place);
            store(out + 32 * i, _mm256_blendv_epi8(load(lo + 32 * i), load(hi + 32 * i), take_hi));
        }
    }
};

}  // namespace

void blur_sweep_avx2(const Surface& in, Surface& out) { sweep<Avx2>(in.data(), out.data()); }

BlurSweeps blur_decay_counted_avx2(Surface& surface) { return counted_pass<Avx2>(surface); }

void blur_closed_form_avx2(Surface& surface) { closed_form_pass<Avx2, false>(surface.data()); }
void blur_closed_form_dark_rows_avx2(Surface& surface) { closed_form_pass<Avx2, true>(surface.data()); }

}  // namespace vz::bench
