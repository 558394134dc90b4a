// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless.h"
#include "raster/palette.h"
#include "raster/raster.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

// Checks drawing into a surface and loading palettes by reading back the bytes that result. The
// drawing tests go through the fixture, which aims the raster at its own field surface, and this
// helper turns that surface into an ascending list of non-zero offsets, so a stray pixel fails as
// surely as a missing one. The palette tests read a headless PC's DAC and the bump table itself.
std::vector<int> lit_offsets(const Surface& s) {
    std::vector<int> lit;
    for (int o = 0; o < surface_bytes; ++o)
        if (s[o] != 0) lit.push_back(o);
    return lit;
}

struct RasterTest : ::testing::Test {
    Raster raster;
    void SetUp() override { raster.draw_target = &raster.field_surface; }
};

TEST_F(RasterTest, PlotsLandAtTheirOffsets) {
    plot(raster, 0, 0);
    plot(raster, 319, 199);
    EXPECT_EQ(lit_offsets(raster.field_surface), (std::vector<int>{0, 63999}));

    raster.field_surface.fill(0);
    // The big plot covers 2x2 pixels with the given point at its top left: 198 * 320 + 318 =
    // 63678, and the row below starts 320 later at 63998.
    plot_big(raster, 318, 198);
    EXPECT_EQ(lit_offsets(raster.field_surface), (std::vector<int>{63678, 63679, 63998, 63999}));
    EXPECT_EQ(raster.field_surface[63999], 255);  // the initial pen
}

TEST_F(RasterTest, DrawingAccumulatesUntilCleared) {
    raster.pen = 7;
    plot(raster, 10, 10);
    raster.pen = 9;
    plot(raster, 20, 10);
    Surface screen{};
    present(raster, screen);
    present(raster, screen);  // presenting leaves the target as it was
    EXPECT_EQ(screen[10 * 320 + 10], 7);
    EXPECT_EQ(screen[10 * 320 + 20], 9);
    EXPECT_SURFACE_EQ(screen, raster.field_surface);

    clear_target(raster);
    EXPECT_SURFACE_EQ(raster.field_surface, Surface{});
    // The presented copy must outlive clearing the target.
    EXPECT_EQ(screen[10 * 320 + 10], 7);
}

TEST(Palette, GreyRampAndBumpPaletteLoadWhole) {
    struct Case {
        int entry, r, g, b;
    };
    // Grey is the index divided by four, rounded down: 3 gives 0, 4 gives 1, 255 gives 63.
    const Case grey[] = {{0, 0, 0, 0},      {3, 0, 0, 0},      {4, 1, 1, 1},
                         {128, 32, 32, 32}, {252, 63, 63, 63}, {255, 63, 63, 63}};
    const Case bump[] = {{0, 0, 0, 0},     {3, 0, 0, 0},     {4, 0, 0, 1},     {8, 0, 1, 1},
                         {128, 0, 22, 41}, {132, 1, 23, 42}, {255, 63, 63, 63}};
    HeadlessPc pc;
    auto check = [&](const Case& c) {
        EXPECT_EQ(pc.dac()[3 * c.entry], c.r) << "entry " << c.entry;
        EXPECT_EQ(pc.dac()[3 * c.entry + 1], c.g) << "entry " << c.entry;
        EXPECT_EQ(pc.dac()[3 * c.entry + 2], c.b) << "entry " << c.entry;
    };
    set_grey_palette(pc);
    for (const Case& c : grey) check(c);
    // Loaded over the grey ramp, so a component left unwritten could still show its grey value.
    load_bump_palette(pc);
    for (const Case& c : bump) check(c);
    // One load per palette, the second covering all 256 entries from 0.
    ASSERT_EQ(pc.dac_loads().size(), 2u);
    EXPECT_EQ(pc.dac_loads()[1].start_index, 0);
    EXPECT_EQ(pc.dac_loads()[1].count, 256);
}

// Every loaded component grows by 0 or 1 from entry to entry, so the blur's
// lowering of indices can only darken.
TEST(Palette, BumpPaletteNeverDarkensWithTheIndex) {
    for (int c = 0; c < 3; ++c) {
        for (int i = 1; i < 256; ++i) {
            // Compared after the shift to six bits: raw 4 to 7 is a step of 0, raw 7 to 8 a step
            // of 1.
            const int step = (bump_palette[3 * i + c] >> 2) - (bump_palette[3 * (i - 1) + c] >> 2);
            EXPECT_TRUE(step == 0 || step == 1) << "entry " << i << " component " << c;
        }
    }
}

}  // namespace
}  // namespace vz
