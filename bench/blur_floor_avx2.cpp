// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "raster/blur_ops_avx2.h"

namespace vz::bench {

namespace {

// blur_decay's 32-byte operations, and what the floors add.
struct Avx2 : vz::Avx2 {
    // Bit i of the result: byte i of flags (each 0 or 0xFF) is set.
    static std::uint64_t mask64(const std::uint8_t* flags) {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(load(flags)))) |
               std::uint64_t(unsigned(_mm256_movemask_epi8(load(flags + 32)))) << 32;
    }
};

}  // namespace

void blur_sweep_avx2(const Surface& in, Surface& out) { sweep<Avx2>(in.data(), out.data()); }

BlurSweeps blur_decay_counted_avx2(Surface& surface) { return counted_pass<Avx2>(surface); }

void blur_closed_form_avx2(Surface& surface) { closed_form_pass<Avx2, false>(surface.data()); }
void blur_closed_form_dark_rows_avx2(Surface& surface) {
    closed_form_pass<Avx2, true>(surface.data());
}

}  // namespace vz::bench
