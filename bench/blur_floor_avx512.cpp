// One blur sweep and the closed-form pass on 64-byte vectors, run only where the CPU has AVX-512BW.
// Headers shared with other files come before the target switch.
#include <immintrin.h>

#include <cstdint>

#include "blur_floor.h"
#include "platform/vga.h"

#pragma GCC target("avx512f,avx512bw")
// GCC 12's AVX-512 intrinsics fill unused lanes from a deliberately
// uninitialised variable of their own, which -Wuninitialized reports.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "blur_closed_form.h"
#include "blur_sweep.h"

namespace vz::bench {

namespace {

struct Avx512 {
    using Vec = __m512i;
    static constexpr int width = 64;
    static Vec load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(std::uint8_t* p, Vec v) { _mm512_storeu_si512(p, v); }
    static Vec set1(char c) { return _mm512_set1_epi8(c); }
    static Vec add(Vec a, Vec b) { return _mm512_add_epi8(a, b); }
    static Vec subs(Vec a, Vec b) { return _mm512_subs_epu8(a, b); }
    static Vec avg(Vec a, Vec b) { return _mm512_avg_epu8(a, b); }
    static Vec bitxor(Vec a, Vec b) { return _mm512_xor_si512(a, b); }
    static Vec andnot(Vec a, Vec b) { return _mm512_andnot_si512(a, b); }
    static Vec zero() { return _mm512_setzero_si512(); }
    static bool all_zero(Vec v) { return _mm512_test_epi8_mask(v, v) == 0; }
    static Vec first_bytes(std::uint32_t v) { return _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(v))); }
    static std::uint64_t mask64(const std::uint8_t* flags) { return _mm512_movepi8_mask(load(flags)); }
    static Vec bitand_(Vec a, Vec b) { return _mm512_and_si512(a, b); }
    static Vec bitor_(Vec a, Vec b) { return _mm512_or_si512(a, b); }
    // Within each 16-byte lane, the lane below's bytes come from t, which is
    // cur one lane up with prev's top lane first.
    template <int n>
    static Vec shift(Vec prev, Vec cur) {
        return _mm512_alignr_epi8(cur, _mm512_alignr_epi64(cur, prev, 6), 16 - n);
    }
    static std::uint64_t gt_bits(Vec a, Vec b) { return _mm512_cmpgt_epu8_mask(a, b); }
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi, std::uint8_t* out) {
        store(out, _mm512_mask_blend_epi8(bits, load(lo), load(hi)));
    }
};

}  // namespace

void blur_sweep_avx512(const Surface& in, Surface& out) { sweep<Avx512>(in.data(), out.data()); }

void blur_closed_form_avx512(Surface& surface) { closed_form_pass<Avx512, false>(surface.data()); }
void blur_closed_form_dark_rows_avx512(Surface& surface) { closed_form_pass<Avx512, true>(surface.data()); }

}  // namespace vz::bench
