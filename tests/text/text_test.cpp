// SPDX-License-Identifier: GPL-3.0-or-later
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

// Every glyph of a font holding every row value, drawn by rows and bit by bit
// over a patterned surface, in each layout at offsets up to the last cell that
// fits; a layout the rows do not cover takes the bit-by-bit path whole.
TEST(GlyphRows, EqualTheBitByBitGlyphInEveryLayout) {
    Font font{};
    std::uint32_t seed = 1;
    for (auto& row : font)
        row = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    for (int v = 0; v < 256; ++v)
        font[v] = static_cast<std::uint8_t>(v);  // glyphs 0-15: every value
    struct Case {
        const char* name;
        std::uint8_t big_pixels;
        std::uint16_t pixel_step, row_stride, offset;
    };
    const Case cases[] = {
        {"normal, top left", 0, 1, 312, 0},
        {"normal, mid-row", 0, 1, 312, 100 * 320 + 157},
        {"normal, last cell that fits", 0, 1, 312, 64000 - 15 * 320 - 8},
        {"double, top left", 1, 2, 624, 0},
        {"double, mid-row", 1, 2, 624, 60 * 320 + 301},
        {"double, last cell that fits", 1, 2, 624, 64000 - 15 * 640 - 16 - 320},
        {"single pixels two apart", 0, 2, 312, 50 * 320 + 10},
        {"blocks one apart", 1, 1, 624, 50 * 320 + 10},
    };
    for (const Case& c : cases) {
        const TextLayout layout{
            .big_pixels = c.big_pixels, .pixel_step = c.pixel_step, .row_stride = c.row_stride};
        for (int code = 0; code < 256; ++code) {
            Raster rows, bits;
            for (int o = 0; o < surface_bytes; ++o)
                rows.main_surface[o] = static_cast<std::uint8_t>(o * 7);
            bits.main_surface = rows.main_surface;
            rows.draw_target = &rows.main_surface;
            bits.draw_target = &bits.main_surface;
            rows.pen = bits.pen = static_cast<std::uint8_t>(code ^ 0x5A);
            draw_glyph(rows, layout, font, static_cast<std::uint8_t>(code), c.offset);
            draw_glyph_reference(bits, layout, font, static_cast<std::uint8_t>(code), c.offset);
            for (int o = 0; o < surface_bytes; ++o)
                if (rows.main_surface[o] != bits.main_surface[o]) {
                    ADD_FAILURE() << c.name << ", glyph " << code << ": pixel (" << o % 320 << ", "
                                  << o / 320 << ") got " << int(rows.main_surface[o]) << ", want "
                                  << int(bits.main_surface[o]);
                    break;
                }
        }
    }
}

}  // namespace
}  // namespace vz
