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
};

// Shades screen rows 1 to 198 from the heights; rows 0 and 199 are not written.
void bump_shade(BumpState& bump, GradientVariant variant, const Surface& heights,
                const LightMap& light_map, Surface& screen);
// The plain per-pixel walk; bump_shade equals it.
void bump_shade_reference(BumpState& bump, GradientVariant variant, const Surface& heights,
                          const LightMap& light_map, Surface& screen);

}  // namespace vz
