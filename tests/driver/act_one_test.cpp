// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "driver/demo.h"
#include "driver/script.h"
#include "platform/headless.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

// Plays act one from start to end on the headless PC and checks what it leaves behind: the frame
// count, the drawing settings, the font copy, the palette and the screen. Each test builds its own
// PC and Show and must set draw_target before calling act_one.
TEST(ActOne, Plays920FramesAndLeavesItsStateForActTwo) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->raster.draw_target = &show->raster.main_surface;
    pc.set_video_mode(0x13);
    act_one(*show);

    EXPECT_EQ(pc.frames(), 920u);
    EXPECT_EQ(show->raster.draw_target, &show->raster.main_surface);
    EXPECT_EQ(show->raster.pen, 255);
    EXPECT_EQ(show->layout.big_pixels, 1);
    EXPECT_EQ(show->layout.pixel_step, 2);
    EXPECT_EQ(show->layout.row_stride, 624);
    EXPECT_EQ(show->layout.char_advance, 16);
    EXPECT_SURFACE_EQ(pc.screen(), show->raster.main_surface);
    const auto font = pc.system_font();
    EXPECT_TRUE(std::equal(font.begin(), font.end(), show->font.begin()));
    EXPECT_EQ(pc.dac()[3 * 255], 63);  // grey ramp
}

// The upper-half captions are drawn with the font's own glyphs for those bytes:
// the last screen holds the second one sharp at (70, 100), double size.
TEST(ActOne, LastCaptionUsesTheCapturedGlyphsUntranslated) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->raster.draw_target = &show->raster.main_surface;
    act_one(*show);
    const std::uint8_t first_byte = 0x93;
    for (int r = 0; r < 16; ++r) {
        // A glyph is 16 bytes, one a row, so this one starts at 0x93 * 16 = 2352.
        const std::uint8_t bits = show->font[first_byte * 16 + r];
        for (int c = 0; c < 8; ++c) {
            // The top bit is the leftmost column. Clear bits are skipped, so only lit pixels are
            // checked.
            if (!((bits >> (7 - c)) & 1)) continue;
            // Each font pixel covers 2 by 2 on screen: row 1, column 2 starts at (74, 102). The
            // checks take its top left and bottom right corners.
            const int o = (100 + 2 * r) * 320 + 70 + 2 * c;
            EXPECT_EQ(pc.screen()[o], 255) << "row " << r << " column " << c;
            EXPECT_EQ(pc.screen()[o + 321], 255);
        }
    }
}

}  // namespace
}  // namespace vz
