// SPDX-License-Identifier: GPL-3.0-or-later
// The blur pass on 32-byte vectors, built for x86-64 only. Its intrinsics need
// the AVX2 target over the whole template, so the target wrapper is this file:
// every header is included before the target switch, so that nothing shared
// with other files is built for AVX2; the kernel table calls this only where
// the processor runs AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/vga.h"
#include "raster/blur.h"

#pragma GCC target("avx2")

#include "raster/blur_closed_form.h"
#include "raster/blur_kernel.h"
#include "raster/blur_ops_avx2.h"

namespace vz {

namespace {

struct ClosedAvx2 {
    static void finish(std::uint8_t* row, int from) { closed_form_row_from<Avx2>(row, from); }
};

}  // namespace

void blur_decay_avx2(Surface& surface, int max_sweeps, int closed_rows) {
    blur_rows<Avx2, ClosedAvx2>(surface.data(), max_sweeps, closed_rows);
}

}  // namespace vz
