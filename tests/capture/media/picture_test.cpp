// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz::capture {
namespace {

// A DAC with black at 0, white at 1, red at 2, blue at 3.
Dac four_colours() {
    Dac dac{};
    const std::uint8_t entries[4][3] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {0, 0, 63}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) dac[3 * i + k] = entries[i][k];
    return dac;
}

struct Yuv {
    std::vector<std::uint8_t> y, cb, cr;
    int width, height;
};

Yuv convert(const Surface& screen, Scale scale) {
    Yuv out{{}, {}, {}, surface_width * scale.x, surface_height * scale.y};
    out.y.resize(std::size_t(out.width) * out.height);
    out.cb.resize(out.y.size() / 4);
    out.cr.resize(out.y.size() / 4);
    fill_yuv420(screen, rgb_palette(four_colours()), scale,
                {out.y.data(), out.width, out.cb.data(), out.cr.data(), out.width / 2});
    return out;
}

TEST(Picture, Bgr0RepeatsEachPixelByTheScale) {
    Surface screen{};
    screen[0] = 1;
    screen[1] = 2;
    screen[surface_width] = 3;
    const Scale scale{2, 3};
    const int width = surface_width * scale.x;
    std::vector<std::uint32_t> out(std::size_t(width) * surface_height * scale.y, 0xDEADBEEF);
    fill_bgr0(screen, rgb_palette(four_colours()), scale,
              reinterpret_cast<std::uint8_t*>(out.data()), width * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const int index = screen[(y / 3) * surface_width + x / 2];
            const std::uint32_t want[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};
            EXPECT_EQ(out[std::size_t(y) * width + x], want[index]) << x << "," << y;
        }
    EXPECT_EQ(out.back(), 0u);
}

TEST(Picture, Yuv420IsBt709LimitedRangeWithChromaAveragedOverEachSquare) {
    // Columns 0 and 1 red and blue: at 5×6 the chroma square at x = 4, 5 holds
    // one of each; at x = 0, 1 only red.
    Surface screen{};
    for (int row = 0; row < surface_height; ++row) {
        screen[row * surface_width] = 2;
        screen[row * surface_width + 1] = 3;
        screen[row * surface_width + 2] = 1;
    }
    const Yuv out = convert(screen, {5, 6});
    struct Case {
        int x;
        std::uint8_t y, cb, cr;
    };
    const Case cases[] = {
        {0, 63, 102, 240},    // red
        {6, 32, 240, 118},    // blue
        {10, 235, 128, 128},  // white
        {16, 16, 128, 128},   // black
    };
    for (const Case& c : cases) {
        EXPECT_EQ(out.y[c.x], c.y) << c.x;
        EXPECT_EQ(out.cb[c.x / 2], c.cb) << c.x;
        EXPECT_EQ(out.cr[c.x / 2], c.cr) << c.x;
    }
    // The mixed square: the mean of red's and blue's chroma.
    EXPECT_EQ(out.cb[2], (102 + 240 + 1) / 2);
    EXPECT_EQ(out.cr[2], (240 + 118 + 1) / 2);
    // Every chroma row of a uniform column is the same, the last one included.
    EXPECT_EQ(out.cb[std::size_t(out.height / 2 - 1) * (out.width / 2)], 102);
}

TEST(Picture, Yuv420ChromaFollowsRowBoundariesAtOddScales) {
    // At 1×3 the chroma row at y = 2, 3 straddles source rows 0 and 1.
    Surface screen{};
    for (int x = 0; x < surface_width; ++x) screen[x] = 2;
    const Yuv out = convert(screen, {1, 3});
    const int chroma_width = out.width / 2;
    EXPECT_EQ(out.cr[0], 240);                             // rows 0, 1: red
    EXPECT_EQ(out.cr[chroma_width], (240 + 128 + 1) / 2);  // rows 2, 3: red and black
    EXPECT_EQ(out.cr[2 * chroma_width], 128);              // rows 4, 5: black
}

}  // namespace
}  // namespace vz::capture
