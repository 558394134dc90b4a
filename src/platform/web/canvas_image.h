// SPDX-License-Identifier: GPL-3.0-or-later
// What the page's canvas shows, as RGBA bytes (the layout of an ImageData):
// the mode 13h picture through the DAC, and the 80x25 text screen the show
// leaves behind when it returns to text mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "platform/vga.h"

namespace vz::web {

inline constexpr int picture_rgba_bytes = surface_bytes * 4;

// 80 columns by 25 rows of 8x16 cells: 640x400 pixels.
inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int text_width = text_columns * 8;
inline constexpr int text_height = text_rows * 16;
inline constexpr int text_rgba_bytes = text_width * text_height * 4;

// Each pixel's DAC entry widened to 8 bits per component, alpha 255.
void picture_to_rgba(const Surface& screen, const Dac& dac,
                     std::span<std::uint8_t, picture_rgba_bytes> rgba);

// A cleared text screen with `text` from the top left corner in light grey on
// black, in the firmware's character set: a byte per cell, code page 866, a
// line feed starting the next row and a carriage return going back to the
// row's start; what runs past the last row is cut off, as the firmware would
// have scrolled it away.
void text_screen_to_rgba(std::string_view text, std::span<const std::uint8_t, font_bytes> font,
                         std::span<std::uint8_t, text_rgba_bytes> rgba);

}  // namespace vz::web
