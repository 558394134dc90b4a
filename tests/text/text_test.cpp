#include <gtest/gtest.h>

#include "text/text.h"

namespace vz {
namespace {

// A small font: glyph 0 is a lone dot top-left, 'A' has its rightmost bit set in
// row 0 and a full bottom row, every other glyph is blank.
Font fixture_font() {
    Font font{};
    font[0] = 0x80;
    font['A' * 16 + 0] = 0x01;
    font['A' * 16 + 15] = 0xFF;
    return font;
}

struct TextTest : ::testing::Test {
    Raster raster;
    TextLayout layout;
    Font font = fixture_font();
    void SetUp() override { raster.draw_target = &raster.main_surface; }
    int count_lit() const {
        int n = 0;
        for (auto v : raster.main_surface) n += v != 0;
        return n;
    }
    std::uint8_t at(int x, int y) const { return raster.main_surface[y * 320 + x]; }
};

TEST_F(TextTest, EmptyTextDrawsGlyphZeroAndStops) {
    const char empty[] = {0, 'A', 'A', 0};  // nothing past the terminator may be drawn
    draw_text(raster, layout, font, empty, 100 * 320 + 50);
    EXPECT_EQ(count_lit(), 1);
    EXPECT_EQ(at(50, 100), 255);
}

TEST_F(TextTest, CharactersAdvanceByCharAdvanceAndStopAtTheTerminator) {
    layout.char_advance = 16;
    draw_text(raster, layout, font, "AA", 10 * 320 + 30);
    EXPECT_EQ(at(37, 10), 255);
    EXPECT_EQ(at(53, 10), 255);
    EXPECT_EQ(count_lit(), 2 * 9);  // glyph 0 (the terminator) is not drawn

    raster.main_surface.fill(0);
    draw_text(raster, layout, font, "A", 10 * 320 + 30);
    EXPECT_EQ(count_lit(), 9);
}

TEST_F(TextTest, DoubleLayoutDrawsBlocksTwoRowsApart) {
    set_double_layout(layout);
    draw_glyph(raster, layout, font, 'A', 20 * 320 + 100);
    // The rightmost bit of row 0 fills columns x+14 and x+15 on rows 0 and 1.
    for (int y : {20, 21}) {
        EXPECT_EQ(at(113, y), 0);
        EXPECT_EQ(at(114, y), 255);
        EXPECT_EQ(at(115, y), 255);
    }
    // Font row 15 becomes surface rows 30 and 31 of the cell, 16 columns wide.
    for (int x = 100; x < 116; ++x) EXPECT_EQ(at(x, 20 + 31), 255) << x;
    EXPECT_EQ(count_lit(), 4 + 2 * 16);

    raster.main_surface.fill(0);
    set_normal_layout(layout);
    draw_glyph(raster, layout, font, 'A', 20 * 320 + 100);
    EXPECT_EQ(at(107, 20), 255);
    EXPECT_EQ(at(106, 20), 0);
    EXPECT_EQ(at(107, 35), 255);
}

TEST_F(TextTest, GlyphsSetOnlyTheirOwnPixelsInThePen) {
    raster.main_surface.fill(3);
    raster.pen = 254;
    draw_glyph(raster, layout, font, 'A', 0);
    EXPECT_EQ(at(7, 0), 254);
    EXPECT_EQ(at(6, 0), 3);
    EXPECT_EQ(at(0, 14), 3);
    EXPECT_EQ(at(0, 15), 254);
}

}  // namespace
}  // namespace vz
