/*
 * Draws a line of text into a pixel buffer of its own: the box is filled with paper, then each set
 * bit of a glyph becomes a square of ink, scale pixels a side.
 */
#include "platform/sdl/overlay.h"

#include "platform/system_font_data.h"

namespace vz {

OverlayImage render_overlay(std::string_view text, int scale, std::uint32_t ink,
                            std::uint32_t paper) {
    const int margin = 4 * scale;
    OverlayImage image;
    image.size = {int(text.size()) * 8 * scale + 2 * margin, 16 * scale + 2 * margin};
    image.pixels.assign(std::size_t(image.size.w) * image.size.h, paper);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Made unsigned first, since a plain char may be negative and would index before the
        // table. The text must already be in the font's own encoding.
        const std::uint8_t glyph = static_cast<std::uint8_t>(text[i]);
        for (int row = 0; row < 16; ++row) {
            const std::uint8_t bits = vga_font_866[glyph * 16 + row];
            for (int column = 0; column < 8; ++column) {
                if ((bits & (0x80 >> column)) == 0) continue;
                const int x0 = margin + (int(i) * 8 + column) * scale;
                const int y0 = margin + row * scale;
                for (int y = y0; y < y0 + scale; ++y)
                    for (int x = x0; x < x0 + scale; ++x)
                        image.pixels[std::size_t(y) * image.size.w + x] = ink;
            }
        }
    }
    return image;
}

}  // namespace vz
