// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "raster/blur_ops_avx512.h"

namespace vz::bench {

namespace {

// blur_decay's 64-byte operations, and what the floors add.
struct Avx512 : vz::Avx512 {
    static bool all_zero(Vec v) { return _mm512_test_epi8_mask(v, v) == 0; }
    static std::uint64_t mask64(const std::uint8_t* flags) {
        return _mm512_movepi8_mask(load(flags));
    }
    static Vec bitand_(Vec a, Vec b) { return _mm512_and_si512(a, b); }
    static Vec bitor_(Vec a, Vec b) { return _mm512_or_si512(a, b); }
};

}  // namespace

void blur_sweep_avx512(const Surface& in, Surface& out) { sweep<Avx512>(in.data(), out.data()); }

void blur_closed_form_avx512(Surface& surface) { closed_form_pass<Avx512, false>(surface.data()); }
void blur_closed_form_dark_rows_avx512(Surface& surface) {
    closed_form_pass<Avx512, true>(surface.data());
}

}  // namespace vz::bench
