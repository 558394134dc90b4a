// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace vz {

void set_normal_layout(TextLayout& layout) {
    layout.big_pixels = 0;
    layout.pixel_step = 1;
    // Eight pixels at step 1 plus 312 make 320, the same column one surface row down; char_advance
    // keeps its value.
    layout.row_stride = 312;
}

void set_double_layout(TextLayout& layout) {
    layout.big_pixels = 1;
    layout.pixel_step = 2;
    // Eight steps of 2 plus 624 make 640, two surface rows down.
    layout.row_stride = 624;
}

void capture_font(Font& font, Platform& platform) {
    const auto source = platform.system_font();
    std::copy(source.begin(), source.end(), font.begin());
}

namespace {

void write_pixel(Surface& target, const TextLayout& layout, std::uint8_t pen, std::uint16_t o) {
    target[o] = pen;
    if (layout.big_pixels == 1) {
        target[o + 1] = pen;
        target[o + surface_width] = pen;
        target[o + surface_width + 1] = pen;
    }
}

// A font row as the bytes it covers: byte i is 0xFF where the row's pixel i
// (bit 7-i) is set. Normal rows take all 8 bytes by the row's value; a double
// row's 16 bytes are two 8-byte masks, one per half of the row.
using RowBytes = std::array<std::uint8_t, 8>;

constexpr auto normal_rows = [] {
    std::array<RowBytes, 256> rows{};
    for (int bits = 0; bits < 256; ++bits)
        for (int i = 0; i < 8; ++i) rows[bits][i] = (bits >> (7 - i)) & 1 ? 0xFF : 0;
    return rows;
}();

constexpr auto doubled_halves = [] {
    std::array<RowBytes, 16> halves{};
    for (int bits = 0; bits < 16; ++bits)
        for (int i = 0; i < 8; ++i) halves[bits][i] = (bits >> (3 - i / 2)) & 1 ? 0xFF : 0;
    return halves;
}();

// Sets the pen where the mask's bytes are set, in the 8 bytes from `p`.
void blend8(std::uint8_t* p, const RowBytes& mask_bytes, std::uint64_t pens) {
    std::uint64_t mask, v;
    std::memcpy(&mask, mask_bytes.data(), 8);
    std::memcpy(&v, p, 8);
    v = (v & ~mask) | (pens & mask);
    std::memcpy(p, &v, 8);
}

// A glyph of one of the two layouts whose whole cell lies on the surface with
// no offset wrapping, drawn a font row at a time: the same pixels as testing
// the 128 bits one by one, all in the one pen, so their order does not matter.
bool draw_glyph_rows(Surface& target, const TextLayout& layout, const std::uint8_t* rows,
                     std::uint8_t pen, std::uint16_t offset) {
    const bool normal = layout.big_pixels == 0 && layout.pixel_step == 1;
    const bool doubled = layout.big_pixels == 1 && layout.pixel_step == 2;
    if (!normal && !doubled) return false;
    const int row_advance = 8 * layout.pixel_step + layout.row_stride;
    const int last_byte =
        offset + 15 * row_advance + 8 * layout.pixel_step - 1 + (doubled ? surface_width : 0);
    if (last_byte >= surface_bytes) return false;

    const std::uint64_t pens = 0x0101010101010101u * pen;
    std::uint8_t* p = target.data() + offset;
    for (int r = 0; r < 16; ++r, p += row_advance) {
        const std::uint8_t bits = rows[r];
        if (bits == 0) continue;
        if (normal) {
            blend8(p, normal_rows[bits], pens);
            continue;
        }
        for (std::uint8_t* line : {p, p + surface_width}) {
            blend8(line, doubled_halves[bits >> 4], pens);
            blend8(line + 8, doubled_halves[bits & 15], pens);
        }
    }
    return true;
}

}  // namespace

void draw_glyph(Raster& raster, const TextLayout& layout, const Font& font, std::uint8_t code,
                std::uint16_t offset) {
    if (!draw_glyph_rows(*raster.draw_target, layout, &font[code * 16], raster.pen, offset))
        draw_glyph_reference(raster, layout, font, code, offset);
}

void draw_glyph_reference(Raster& raster, const TextLayout& layout, const Font& font,
                          std::uint8_t code, std::uint16_t offset) {
    Surface& target = *raster.draw_target;
    std::uint16_t o = offset;
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t bits = font[code * 16 + r];
        for (int bit = 7; bit >= 0; --bit) {
            if ((bits >> bit) & 1) write_pixel(target, layout, raster.pen, o);
            o = static_cast<std::uint16_t>(o + layout.pixel_step);
        }
        o = static_cast<std::uint16_t>(o + layout.row_stride);
    }
}

void draw_text(Raster& raster, const TextLayout& layout, const Font& font, const char* text,
               std::uint16_t offset) {
    // The first byte is drawn before any is tested, so an empty text draws
    // glyph 0; the test looks at a byte only once it is known to exist.
    std::uint16_t o = offset;
    for (std::size_t i = 0;; ++i) {
        draw_glyph(raster, layout, font, static_cast<std::uint8_t>(text[i]), o);
        if (text[i] == 0 || text[i + 1] == 0) break;
        o = static_cast<std::uint16_t>(o + layout.char_advance);
    }
}

}  // namespace vz
