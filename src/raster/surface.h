// A picture of 320x200 palette indices, row-major: pixel (x, y) at y*320+x.
// Walks over offsets treat it as one array, so a row's last pixel is followed
// by the next row's first.
#pragma once

#include <array>
#include <cstdint>

namespace vz {

inline constexpr int surface_width = 320;
inline constexpr int surface_height = 200;
inline constexpr int surface_bytes = surface_width * surface_height;

using Surface = std::array<std::uint8_t, surface_bytes>;

}  // namespace vz
