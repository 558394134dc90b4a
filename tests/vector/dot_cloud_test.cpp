// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/float_bits.h"
#include "support/surface_compare.h"
#include "vector/dot_cloud.h"

namespace vz {
namespace {

using test::bits;

struct Sky {
    std::unique_ptr<Surface> surface = std::make_unique<Surface>();
    Raster raster;
    SpinState spin;
    explicit Sky(float angle) {
        raster.draw_target = surface.get();
        spin.spin_angle = angle;
    }
    std::uint8_t at(int x, int y) const { return (*surface)[y * surface_width + x]; }
};

// The picture of 2x2 blocks in colour 254 with these top-left corners.
Surface blocks(const std::vector<std::pair<int, int>>& corners) {
    Surface s{};
    for (const auto& [x, y] : corners)
        for (int o : {0, 1, surface_width, surface_width + 1}) s[y * surface_width + x + o] = 254;
    return s;
}

struct CloudCase {
    const char* name;
    float angle;                                   // after the call's one step
    std::pair<int, int> (*corner)(const Point3&);  // where each dot lands
};

const CloudCase cloud_cases[] = {
    // At 0 the two turns swap and negate, and the reflection flips y.
    {"angle 0", 0.0f,
     [](const Point3& p) {
         return std::pair{160 - p.y, 100 + p.z};
     }},
    // At pi/2 the turns are the identity and the reflection swaps x and y.
    {"angle pi/2", 1.5707963705062866f,
     [](const Point3& p) {
         return std::pair{160 + p.y, 100 + p.x};
     }},
};

TEST(DotCloud, WhereTheDotsLand) {
    for (const CloudCase& c : cloud_cases) {
        SCOPED_TRACE(c.name);
        Sky sky(c.angle - 0.017f);
        draw_dot_cloud(sky.spin, sky.raster);
        ASSERT_EQ(bits(sky.spin.spin_angle), bits(c.angle));
        std::vector<std::pair<int, int>> corners;
        for (const Point3& dot : dot_cloud) corners.push_back(c.corner(dot));
        EXPECT_SURFACE_EQ(*sky.surface, blocks(corners));
    }
}

TEST(DotCloud, ExampleDots) {
    Sky at_zero(-0.017f);
    draw_dot_cloud(at_zero.spin, at_zero.raster);
    EXPECT_EQ(at_zero.at(130, 105), 254);  // dot 16 (25, 30, 5)
    // At pi/2 depth has no effect: dots 1, 9, 11 and 15, all at x = y = 20, share
    // the block at (180, 120), and the 18 dots make only 8 blocks.
    Sky at_right_angle(1.5707963705062866f - 0.017f);
    draw_dot_cloud(at_right_angle.spin, at_right_angle.raster);
    EXPECT_EQ(at_right_angle.at(180, 120), 254);
    EXPECT_EQ(std::count(at_right_angle.surface->begin(), at_right_angle.surface->end(), 254),
              8 * 4);
}

// The cloud continues from where the figure stopped: 722 steps from 1.53.
TEST(DotCloud, FirstFrameAfterTheFigure) {
    Sky sky(13.804108619689941f);
    draw_dot_cloud(sky.spin, sky.raster);
    EXPECT_EQ(bits(sky.spin.spin_angle), bits(13.8211088180542f));
    EXPECT_EQ(bits(sky.spin.spin_sin), bits(0.9504680037498474f));
    EXPECT_EQ(bits(sky.spin.spin_cos), bits(0.31082236766815186f));
    for (const auto& [x, y] : {std::pair{167, 103}, {183, 110}, {156, 98}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_EQ(sky.at(x, y), 254);
        EXPECT_EQ(sky.at(x + 1, y), 254);
        EXPECT_EQ(sky.at(x, y + 1), 254);
        EXPECT_EQ(sky.at(x + 1, y + 1), 254);
    }
}

TEST(DotCloud, LeavesThePenAt254) {
    for (std::uint8_t pen : {0, 6, 253, 255}) {
        Sky sky(1.0f);
        sky.raster.pen = pen;
        draw_dot_cloud(sky.spin, sky.raster);
        EXPECT_EQ(sky.raster.pen, 254);
        for (std::uint8_t v : *sky.surface) ASSERT_TRUE(v == 0 || v == 254);
    }
}

// Over the greetings: every block well inside the surface.
TEST(DotCloud, RangeOverTheGreetings) {
    Sky sky(13.804108619689941f);
    int left = 319, right = 0, top = 199, bottom = 0;
    for (int frame = 1; frame <= 2520; ++frame) {
        sky.surface->fill(0);
        draw_dot_cloud(sky.spin, sky.raster);
        for (int o = 0; o < surface_bytes; ++o) {
            if ((*sky.surface)[o] == 0) continue;
            left = std::min(left, o % surface_width);
            right = std::max(right, o % surface_width);
            top = std::min(top, o / surface_width);
            bottom = std::max(bottom, o / surface_width);
        }
    }
    EXPECT_EQ(bits(sky.spin.spin_angle), bits(56.641841888427734f));
    EXPECT_EQ(left, 126);
    EXPECT_EQ(right, 202);
    EXPECT_EQ(top, 84);
    EXPECT_EQ(bottom, 149);
}

}  // namespace
}  // namespace vz
