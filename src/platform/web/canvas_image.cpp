// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/canvas_image.h"

#include <algorithm>

namespace vz::web {

// Fills RGBA buffers in two independent ways, keeping nothing between calls: palette indices are
// looked up in colours widened once per call, and text is drawn glyph by glyph over a cleared
// screen. The spans' fixed extents settle the buffer sizes at compile time.
void picture_to_rgba(const Surface& screen, const Dac& dac,
                     std::span<std::uint8_t, picture_rgba_bytes> rgba) {
    const std::array<std::uint32_t, 256> colours = rgb_palette(dac);  // 0xRRGGBB
    std::uint8_t* out = rgba.data();
    for (int o = 0; o < surface_bytes; ++o) {
        const std::uint32_t c = colours[screen[o]];
        out[4 * o] = static_cast<std::uint8_t>(c >> 16);
        out[4 * o + 1] = static_cast<std::uint8_t>(c >> 8);
        out[4 * o + 2] = static_cast<std::uint8_t>(c);
        out[4 * o + 3] = 0xFF;
    }
}

void text_screen_to_rgba(std::string_view text, std::span<const std::uint8_t, font_bytes> font,
                         std::span<std::uint8_t, text_rgba_bytes> rgba) {
    // Black with full alpha everywhere first.
    for (int i = 0; i < text_rgba_bytes; i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
        rgba[i + 3] = 0xFF;
    }
    constexpr std::uint8_t grey = 0xAA;  // attribute 07h, the text mode's default
    int column = 0, row = 0;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n') {
            // The column stays: in "ab\ncd" the c lands in column 2 of the next row.
            ++row;
            continue;
        }
        if (byte == '\r') {
            column = 0;
            continue;
        }
        // Wrapping waits for a character that needs a cell, so 80 characters, a carriage return
        // and a line feed move down one row, not two.
        if (column == text_columns) column = 0, ++row;
        if (row >= text_rows) break;
        for (int r = 0; r < 16; ++r) {
            const std::uint8_t bits = font[byte * 16 + r];
            for (int b = 0; b < 8; ++b) {
                // Bit 7 is the glyph's leftmost pixel.
                if (!(bits & (0x80 >> b))) continue;
                const int at = ((row * 16 + r) * text_width + column * 8 + b) * 4;
                rgba[at] = rgba[at + 1] = rgba[at + 2] = grey;
            }
        }
        ++column;
    }
}

}  // namespace vz::web
