/*
 * Turns font bytes into pixels on the raster's drawing target. A caption passes from draw_text to
 * draw_glyph to write_pixel as one running offset rather than an x and a y, so the layout's steps
 * alone decide size and spacing. The font must be captured before anything is drawn.
 */
#include "text/text.h"

#include <algorithm>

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

}  // namespace

void draw_glyph(Raster& raster, const TextLayout& layout, const Font& font, std::uint8_t code,
                std::uint16_t offset) {
    Surface& target = *raster.draw_target;
    std::uint16_t o = offset;
    for (int r = 0; r < 16; ++r) {
        const std::uint8_t bits = font[code * 16 + r];
        for (int bit = 7; bit >= 0; --bit) {
            // A clear bit writes nothing, so what was on the target shows through around the
            // strokes.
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
