// SPDX-License-Identifier: GPL-3.0-or-later
// The window's notes: the firmware font's glyphs, scaled, on a box of their own.
#include "platform/sdl/overlay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system_font_data.h"

namespace vz {
namespace {

// Renders a three-line text at three scales and compares each glyph pixel with the font table,
// then checks the scale chosen for three heights. The size assertions come first because the pixel
// loops index the image by the expected layout.
TEST(Overlay, GlyphsOfTheFirmwareFontScaledOnTheirBox) {
    constexpr std::uint32_t ink = 0xFFFFFF, paper = 0x202038;
    for (const int scale : {1, 2, 3}) {
        // Lines of their own, the box as wide as the longest.
        const char* lines[] = {"M 5%", "", "Esc"};
        const OverlayImage image = render_overlay("M 5%\n\nEsc", scale, ink, paper);
        const int margin = 4 * scale;
        // Four cells of 8 pixels and a margin on both sides: at scale 2 that is 64 + 16 = 80 wide,
        // and 96 + 16 = 112 high.
        ASSERT_EQ(image.size.w, 4 * 8 * scale + 2 * margin);
        ASSERT_EQ(image.size.h, 3 * 16 * scale + 2 * margin);
        for (int line = 0; line < 3; ++line)
            for (int i = 0; i < 4; ++i) {
                // Cells past a line's end are expected to look like spaces, so the empty line and
                // the cell after "Esc" are checked as well.
                const char c = i < int(std::strlen(lines[line])) ? lines[line][i] : ' ';
                const std::uint8_t glyph = static_cast<std::uint8_t>(c);
                for (int row = 0; row < 16; ++row)
                    for (int column = 0; column < 8; ++column) {
                        // A glyph is 16 bytes, one for each row, with the leftmost pixel in the
                        // top bit.
                        const bool lit = vga_font_866[glyph * 16 + row] & (0x80 >> column);
                        // Every pixel of the glyph pixel's square.
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx) {
                                const int x = margin + (i * 8 + column) * scale + dx;
                                const int y = margin + (line * 16 + row) * scale + dy;
                                ASSERT_EQ(image.pixels[std::size_t(y) * image.size.w + x],
                                          lit ? ink : paper)
                                    << "scale " << scale << ", line " << line << ", character " << i
                                    << ", (" << x << ", " << y << ")";
                            }
                    }
            }
        for (int x = 0; x < image.size.w; ++x) ASSERT_EQ(image.pixels[x], paper) << "margin";
    }
    EXPECT_EQ(overlay_scale(720), 2);
    EXPECT_EQ(overlay_scale(300), 1);
    EXPECT_EQ(overlay_scale(1200), 3);
}

}  // namespace
}  // namespace vz
