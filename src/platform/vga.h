// The VGA basics every part of the system shares: the 320x200 picture of
// palette indices, the DAC that colours it, and the DAC's colours as 8-bit RGB.
// A leaf: it includes nothing of the system.
#pragma once

#include <array>
#include <cstdint>

namespace vz {

// A picture of 320x200 palette indices, row-major: pixel (x, y) at y*320+x.
// Walks over offsets treat it as one array, so a row's last pixel is followed
// by the next row's first.
inline constexpr int surface_width = 320;
inline constexpr int surface_height = 200;
inline constexpr int surface_bytes = surface_width * surface_height;

using Surface = std::array<std::uint8_t, surface_bytes>;

// The DAC: 256 entries of red, green, blue, 6 bits each, entry i at 3*i.
inline constexpr int dac_components = 768;
using Dac = std::array<std::uint8_t, dac_components>;

// A 6-bit component as 8 bits, the top bits repeated below: 63 is 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// The DAC's 256 colours as 0xRRGGBB, each component widened to 8 bits.
constexpr std::array<std::uint32_t, 256> rgb_palette(const Dac& dac) {
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = std::uint32_t(dac_to_8bit(dac[3 * i])) << 16 |
                     std::uint32_t(dac_to_8bit(dac[3 * i + 1])) << 8 | dac_to_8bit(dac[3 * i + 2]);
    return palette;
}

}  // namespace vz
