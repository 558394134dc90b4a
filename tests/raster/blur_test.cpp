// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "raster/blur.h"
#include "support/isa_params.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

int at(int x, int y) { return y * surface_width + x; }

// The pass on each instruction set's kernel.
struct BlurDecay : ::testing::TestWithParam<Isa> {
    void blur_decay(Surface& s) const { kernels_for(GetParam()).soften_and_darken(s); }
};

struct Pixel {
    int x, y, value;
};

// Expects exactly `pixels` to be non-zero (pixels not listed must be 0).
void expect_only(const Surface& s, const std::vector<Pixel>& pixels) {
    Surface expected{};
    for (const Pixel& p : pixels) expected[at(p.x, p.y)] = static_cast<std::uint8_t>(p.value);
    ASSERT_SURFACE_EQ(s, expected);
}

TEST_P(BlurDecay, UniformSurfacesDecayByTwoExceptTheFirstPixel) {
    struct Case {
        int fill, first_pixel, rest;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {255, 254, 253}};
    for (const Case& c : cases) {
        Surface s;
        s.fill(static_cast<std::uint8_t>(c.fill));
        blur_decay(s);
        SCOPED_TRACE(c.fill);
        EXPECT_EQ(s[at(0, 1)], c.first_pixel);  // its left neighbour is row 0, not yet blurred
        EXPECT_EQ(s[at(1, 1)], c.rest);
        EXPECT_EQ(s[at(319, 198)], c.rest);
        EXPECT_EQ(s[at(5, 0)], c.fill);
        EXPECT_EQ(s[at(5, 199)], c.fill);
    }
}

// The in-place walk smears a bright pixel further right and down than left and up.
TEST_P(BlurDecay, SinglePixelSpreadsInWalkOrder) {
    Surface s{};
    s[at(160, 100)] = 255;
    blur_decay(s);
    // clang-format off
    expect_only(s, {{160, 99, 62}, {161, 99, 14}, {162, 99, 2},
                    {159, 100, 62}, {160, 100, 30}, {161, 100, 10}, {162, 100, 2},
                    {159, 101, 14}, {160, 101, 10}, {161, 101, 4},
                    {159, 102, 2}, {160, 102, 2}});
    // clang-format on
    for (int pass = 2; pass <= 6; ++pass) blur_decay(s);
    EXPECT_SURFACE_EQ(s, Surface{});
}

TEST_P(BlurDecay, RowEndsWrapIntoTheNextRow) {
    Surface s{};
    s[at(319, 50)] = 255;
    blur_decay(s);
    // clang-format off
    expect_only(s, {{319, 49, 62}, {0, 50, 14}, {1, 50, 2},
                    {318, 50, 62}, {319, 50, 30}, {0, 51, 10}, {1, 51, 2},
                    {318, 51, 14}, {319, 51, 10}, {0, 52, 4},
                    {318, 52, 2}, {319, 52, 2}});
    // clang-format on
}

TEST_P(BlurDecay, EdgeRowsFeedButAreNeverWritten) {
    Surface top{};
    top[at(100, 0)] = 255;
    blur_decay(top);
    // clang-format off
    expect_only(top, {{100, 0, 255}, {100, 1, 62}, {101, 1, 14}, {102, 1, 2},
                      {100, 2, 14}, {101, 2, 6}, {102, 2, 1}, {100, 3, 2}, {101, 3, 1}});
    // clang-format on
    for (int pass = 0; pass < 50; ++pass) blur_decay(top);
    EXPECT_GE(top[at(100, 1)], 62);  // a lit edge row never lets the picture fade out

    Surface bottom{};
    bottom[at(100, 199)] = 255;
    blur_decay(bottom);
    expect_only(bottom, {{100, 199, 255}, {100, 198, 62}, {101, 198, 14}, {102, 198, 2}});
}

INSTANTIATE_ON_EVERY_ISA(BlurDecay);

}  // namespace
}  // namespace vz
