// The blur pass with its rows swept on 32-byte vectors and finished, where they
// do not settle soon, in closed form on 64-byte ones: x86-64 only, picked by
// blur_decay where has_avx512bw(). Every header shared with other files is
// included before the target switch, as in blur_avx2.cpp.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/vga.h"
#include "raster/blur.h"

#pragma GCC target("avx2,avx512f,avx512bw")
// GCC 12's AVX-512 intrinsics fill unused lanes from a deliberately
// uninitialised variable of their own, which -Wuninitialized reports.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "raster/blur_closed_form.h"
#include "raster/blur_kernel.h"
#include "raster/blur_ops_avx2.h"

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
    static void select64(std::uint64_t bits, const std::uint8_t* lo, const std::uint8_t* hi, std::uint8_t* out) {
        store(out, _mm512_mask_blend_epi8(bits, load(lo), load(hi)));
    }
};

struct ClosedAvx512 {
    static void finish(std::uint8_t* row, int from) { closed_form_row_from<Avx512>(row, from); }
};

}  // namespace

void blur_decay_avx512(Surface& surface, int max_sweeps, int closed_rows) {
    blur_rows<Avx2, ClosedAvx512>(surface.data(), max_sweeps, closed_rows);
}

}  // namespace vz
#endif
