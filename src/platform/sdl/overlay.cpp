// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/overlay.h"

#include <algorithm>
#include <vector>

#include "platform/system_font_data.h"

namespace vz {

// Turns a text into a finished block of window pixels. It splits the text into lines, sizes the
// block by the longest of them, fills it with paper and then sets the ink pixels of each glyph.
// Ink and paper must already be in the window's pixel format, as the values are stored unchanged.
OverlayImage render_overlay(std::string_view text, int scale, std::uint32_t ink,
                            std::uint32_t paper) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // A length of npos takes the rest of the text. Empty text still makes one line, and a '\n'
        // at the end adds an empty one.
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::size_t columns = 0;
    for (const std::string_view line : lines) columns = std::max(columns, line.size());

    const int margin = 4 * scale;
    OverlayImage image;
    // "paused" at scale 2 is 6 * 16 + 2 * 8 = 112 wide and 32 + 16 = 48 high.
    image.size = {int(columns) * 8 * scale + 2 * margin,
                  int(lines.size()) * 16 * scale + 2 * margin};
    image.pixels.assign(std::size_t(image.size.w) * image.size.h, paper);
    for (std::size_t l = 0; l < lines.size(); ++l)
        for (std::size_t i = 0; i < lines[l].size(); ++i) {
            // Made unsigned first: where char is signed, a character from 0x80 up would index
            // before the table.
            const std::uint8_t glyph = static_cast<std::uint8_t>(lines[l][i]);
            for (int row = 0; row < 16; ++row) {
                // Sixteen bytes a glyph, top row first, with the leftmost pixel in the highest
                // bit.
                const std::uint8_t bits = vga_font_866[glyph * 16 + row];
                for (int column = 0; column < 8; ++column) {
                    if ((bits & (0x80 >> column)) == 0) continue;
                    const int x0 = margin + (int(i) * 8 + column) * scale;
                    const int y0 = margin + (int(l) * 16 + row) * scale;
                    for (int y = y0; y < y0 + scale; ++y)
                        for (int x = x0; x < x0 + scale; ++x)
                            image.pixels[std::size_t(y) * image.size.w + x] = ink;
                }
            }
        }
    return image;
}

}  // namespace vz
