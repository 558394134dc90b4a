// SPDX-License-Identifier: GPL-3.0-or-later
// The blur-and-decay filter: softens and darkens a surface in one pass.
#pragma once

#include "platform/vga.h"

namespace vz {

// One pass over rows 1 to 198, in place and in ascending offset order: each pixel
// becomes the mean of its four neighbours, less one (never below 0). Left and
// upper neighbours already hold this pass's values; rows 0 and 199 are only read.
// This is the plain per-pixel walk, left to right and top to bottom; every
// version below equals it, and the kernel table (driver/kernels.h) picks one.
void blur_decay_reference(Surface& surface);

// The pass on 16-byte vectors (SSE2, or WebAssembly's SIMD128 through the
// same intrinsics); on x86-64 also on 32-byte ones (blur_avx2.cpp), and with
// the rows finished on 64-byte ones (blur_avx512.cpp). The wider two finish a
// row in closed form from a group still changing after max_sweeps sweeps, and
// then the rows after it, all but every closed_rows-th; their defaults are
// where that is cheapest on the show, and any count gives the same picture.
void blur_decay_sse2(Surface& surface);
inline constexpr int blur_avx2_max_sweeps = 11;
inline constexpr int blur_avx2_closed_rows = 8;
inline constexpr int blur_avx512_max_sweeps = 11;
inline constexpr int blur_avx512_closed_rows = 8;
void blur_decay_avx2(Surface& surface, int max_sweeps = blur_avx2_max_sweeps,
                     int closed_rows = blur_avx2_closed_rows);
void blur_decay_avx512(Surface& surface, int max_sweeps = blur_avx512_max_sweeps,
                       int closed_rows = blur_avx512_closed_rows);

}  // namespace vz
