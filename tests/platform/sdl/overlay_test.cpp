// The window's notes: the firmware font's glyphs, scaled, on a box of their own.
#include "platform/sdl/overlay.h"

#include <gtest/gtest.h>

#include "platform/system_font_data.h"

namespace vz {
namespace {

// Rebuilds the expected image pixel by pixel from the font table and compares it at three scales.
// At scale 2 the margin is 8, so four 8 by 16 glyphs need 4 * 16 + 16 = 80 by 32 + 16 = 48 pixels.
TEST(Overlay, GlyphsOfTheFirmwareFontScaledOnTheirBox) {
    constexpr std::uint32_t ink = 0xFFFFFF, paper = 0x202038;
    for (const int scale : {1, 2, 3}) {
        const OverlayImage image = render_overlay("M 5%", scale, ink, paper);
        const int margin = 4 * scale;
        ASSERT_EQ(image.size.w, 4 * 8 * scale + 2 * margin);
        ASSERT_EQ(image.size.h, 16 * scale + 2 * margin);
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t glyph = static_cast<std::uint8_t>("M 5%"[i]);
            for (int row = 0; row < 16; ++row)
                for (int column = 0; column < 8; ++column) {
                    // Each glyph takes 16 bytes, one per row, with the leftmost pixel in the top
                    // bit: 'M' is 77, so its rows start at byte 1232.
                    const bool lit = vga_font_866[glyph * 16 + row] & (0x80 >> column);
                    // Every pixel of the glyph pixel's square.
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            // At scale 2, column 3 of the second character with dx 1 lands on 8 +
                            // (8 + 3) * 2 + 1 = 31.
                            const int x = margin + (i * 8 + column) * scale + dx;
                            const int y = margin + row * scale + dy;
                            ASSERT_EQ(image.pixels[std::size_t(y) * image.size.w + x],
                                      lit ? ink : paper)
                                << "scale " << scale << ", character " << i << ", (" << x << ", "
                                << y << ")";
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
