// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA basics every part of the system shares: the 320x200 picture of
// palette indices, the DAC that colours it, the DAC's colours as 8-bit RGB,
// and mode 13h's frame timing. A leaf: it includes nothing of the system.
#pragma once

#include <array>
#include <cstdint>
#include <numeric>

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

// Mode 13h's timing: a 25.175 MHz dot clock, 800 dots a line, 449 lines a
// frame. The show's clock is one frame per refresh.
namespace vga {

inline constexpr std::int64_t dot_clock_hz = 25'175'000;
inline constexpr std::int64_t dots_per_line = 800;
inline constexpr std::int64_t lines_per_frame = 449;
inline constexpr std::int64_t dots_per_frame = dots_per_line * lines_per_frame;

// Frames a second as a fraction in lowest terms: the dot clock over a frame's dots.
inline constexpr std::int64_t frame_rate_num =
    dot_clock_hz / std::gcd(dot_clock_hz, dots_per_frame);
inline constexpr std::int64_t frame_rate_den =
    dots_per_frame / std::gcd(dot_clock_hz, dots_per_frame);
static_assert(frame_rate_num == 125875 && frame_rate_den == 1796, "70.0863 frames a second");

}  // namespace vga

}  // namespace vz
