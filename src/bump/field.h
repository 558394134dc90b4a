// SPDX-License-Identifier: GPL-3.0-or-later
// The height field lit in act three: a sine along the columns plus a cosine along
// the rows, with a spatial frequency that grows and shrinks from frame to frame.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace vz {

struct FieldState {
    std::int16_t column = 0;
    std::int16_t row = 0;
    float field_amplitude = 63.5f;  // 0x427E0000
    float field_scale = 0.0f;       // radians per pixel
    float field_step = 0.0035f;     // 0x3B656042
    std::int16_t value = 0;
    std::uint16_t bump_frames = 70;  // frames left in the current bump run
    float field_step_fine = 0.001f;  // 0x3A83126F
    bool operator==(const FieldState&) const = default;
};

// Writes all 64000 heights into the target through the pen, which is left at
// the colour of pixel (319, 199). The plain per-pixel walk: the sine and cosine
// evaluated anew for every pixel. The versions below equal it, and the kernel
// table (driver/kernels.h) picks one.
void render_field_reference(FieldState& field, Raster& raster);
// The terms once per column and row, the rows filled from them and the pixels
// near a rounding tie worked out exactly: built for the baseline (x86-64's
// SSE2, or WebAssembly) and, on x86-64, with AVX2 rows or AVX-512 ones.
void render_field_baseline(FieldState& field, Raster& raster);
void render_field_avx2(FieldState& field, Raster& raster);
void render_field_avx512(FieldState& field, Raster& raster);
void field_scale_up(FieldState& field);
void field_scale_down(FieldState& field);

}  // namespace vz
