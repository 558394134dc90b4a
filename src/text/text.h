// SPDX-License-Identifier: GPL-3.0-or-later
// Captions: the show's own copy of the firmware font, and glyphs drawn from it
// into the drawing target with the pen, at the font's size or doubled.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "raster/raster.h"

namespace vz {

// 256 glyphs of 16 rows; byte g*16+r is row r of glyph g, MSB leftmost.
using Font = std::array<std::uint8_t, font_bytes>;

// How glyphs are laid out. The normal layout (0, 1, 312) steps one surface row
// per font row; the double layout (1, 2, 624) draws 2x2 blocks two rows apart.
struct TextLayout {
    std::uint8_t big_pixels = 0;     // 1: each set font pixel is a 2x2 block
    std::uint16_t pixel_step = 1;    // offset advance after each of a row's 8 pixels
    std::uint16_t row_stride = 312;  // offset added after each font row
    std::uint16_t char_advance = 8;  // offset from one character's cell to the next
};

void set_normal_layout(TextLayout& layout);
void set_double_layout(TextLayout& layout);

void capture_font(Font& font, Platform& platform);
// Draws one glyph with its cell's top-left at `offset` (y*320+x, 16-bit),
// testing its 128 bits in order, all offsets in 16 bits. A cell that lies
// wholly on the surface is drawn a font row at a time, with the same result.
void draw_glyph(Raster& raster, const TextLayout& layout, const Font& font, std::uint8_t code,
                std::uint16_t offset);
// The same, one bit at a time for every cell: what the faster path is held to.
void draw_glyph_reference(Raster& raster, const TextLayout& layout, const Font& font,
                          std::uint8_t code, std::uint16_t offset);
// Draws a zero-terminated byte string; every byte is a glyph index.
void draw_text(Raster& raster, const TextLayout& layout, const Font& font, const char* text,
               std::uint16_t offset);

}  // namespace vz
