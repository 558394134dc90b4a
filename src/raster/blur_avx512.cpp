// SPDX-License-Identifier: GPL-3.0-or-later
// The blur pass with its rows swept on 32-byte vectors and finished, where they
// do not settle soon, in closed form on 64-byte ones: built for x86-64 only,
// called where the processor runs AVX-512BW. Every header shared with other
// files is included before the target switch, as in blur_avx2.cpp.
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
#include "raster/blur_ops_avx512.h"

namespace vz {

namespace {

struct ClosedAvx512 {
    static void finish(std::uint8_t* row, int from) { closed_form_row_from<Avx512>(row, from); }
};

}  // namespace

void blur_decay_avx512(Surface& surface, int max_sweeps, int closed_rows) {
    blur_rows<Avx2, ClosedAvx512>(surface.data(), max_sweeps, closed_rows);
}

}  // namespace vz
