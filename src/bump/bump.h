// SPDX-License-Identifier: GPL-3.0-or-later
// The bump shader: lights the height field through the light map straight onto
// the screen.
#pragma once

#include <cstdint>

#include "bump/light_map.h"
#include "platform/vga.h"

namespace vz {

// How the gradient is formed from the four neighbours' heights.
enum class GradientVariant : std::uint8_t { plain, high_bytes, split_x, left_only };

// 16-bit words; all arithmetic on them wraps modulo 65536.
struct BumpState {
    std::uint16_t light_x = 160;
    std::uint16_t light_y = 100;  // counted from the first shaded row (screen row 101)
    std::uint16_t nx = 0;
    std::uint16_t ny = 0;
    std::uint16_t x = 0;
    std::uint16_t j = 0;
    std::uint16_t dx = 0;
    std::uint16_t dy = 0;
    bool operator==(const BumpState&) const = default;
};

// Shades screen rows 1 to 198 from the heights; rows 0 and 199 are not written.
// The plain per-pixel walk; the versions below equal it, and the kernel table
// (driver/kernels.h) picks one.
void bump_shade_reference(BumpState& bump, GradientVariant variant, const Surface& heights,
                          const LightMap& light_map, Surface& screen);
// A row of indices at a time, then the row's lookups: built for the baseline
// (x86-64's SSE2, or WebAssembly) and, on x86-64, for AVX2.
void bump_shade_baseline(BumpState& bump, GradientVariant variant, const Surface& heights,
                         const LightMap& light_map, Surface& screen);
void bump_shade_avx2(BumpState& bump, GradientVariant variant, const Surface& heights,
                     const LightMap& light_map, Surface& screen);

}  // namespace vz
