// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "vector/line.h"

namespace vz {
namespace {

using Pixel = std::pair<int, int>;  // x, y

// A surface of its own as the drawing target, and the pixels lit on it.
struct Canvas {
    std::unique_ptr<Surface> surface = std::make_unique<Surface>();
    Raster raster;
    LineState line;
    Canvas() {
        raster.draw_target = surface.get();
        raster.pen = 9;
    }
    std::set<Pixel> lit() const {
        std::set<Pixel> pixels;
        for (int o = 0; o < surface_bytes; ++o)
            if ((*surface)[o] != 0) pixels.insert({o % surface_width, o / surface_width});
        return pixels;
    }
};

struct LineCase {
    const char* name;
    ScreenPoint first, second;  // walked from second to first
    std::vector<Pixel> pixels;  // in walking order
};

const LineCase line_cases[] = {
    {"single point", {3, 4}, {3, 4}, {{3, 4}}},
    {"horizontal",
     {10, 0},
     {0, 0},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}},
    {"horizontal leftwards",
     {0, 0},
     {10, 0},
     {{10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
    {"vertical",
     {0, 10},
     {0, 0},
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}}},
    {"diagonal", {5, 5}, {0, 0}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
    {"diagonal up-left",
     {315, 195},
     {319, 199},
     {{319, 199}, {318, 198}, {317, 197}, {316, 196}, {315, 195}}},
    // The direction of the walk picks the pixels: the middle ones differ.
    {"shallow, walked out", {4, 2}, {0, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {"shallow, walked back", {0, 0}, {4, 2}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
    {"shallow, down-left", {0, 2}, {4, 0}, {{4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
    {"shallow, up-right", {4, 0}, {0, 2}, {{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}},
    {"shallow 7 by 3",
     {7, 3},
     {0, 0},
     {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}}},
    {"shallow 7 by 3, back",
     {0, 0},
     {7, 3},
     {{7, 3}, {6, 3}, {5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
    {"steep", {2, 4}, {0, 0}, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
    {"steep, back", {0, 0}, {2, 4}, {{2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
    {"steep, up-right", {2, 0}, {0, 4}, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
    {"steep, down-left", {0, 4}, {2, 0}, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
};

TEST(DrawLine, PixelsOfEachOctantAndDirection) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        draw_line(canvas.raster, canvas.line, c.first, c.second);
        EXPECT_EQ(canvas.lit(), std::set<Pixel>(c.pixels.begin(), c.pixels.end()));
        EXPECT_EQ(canvas.line.end_x, c.first.x);
        EXPECT_EQ(canvas.line.end_y, c.first.y);
    }
}

TEST(DrawLine, WritesThePenIntoTheTarget) {
    Canvas canvas;
    canvas.raster.pen = 255;
    draw_line(canvas.raster, canvas.line, {2, 1}, {0, 1});
    EXPECT_EQ((*canvas.surface)[320], 255);
    EXPECT_EQ((*canvas.surface)[321], 255);
    EXPECT_EQ((*canvas.surface)[322], 255);
    EXPECT_EQ(canvas.lit().size(), 3u);
}

// Over lines between many points of the surface: max(|dx|, |dy|) + 1 pixels, one
// per step along the major axis, each touching the one before, from the start to
// exactly the end.
TEST(DrawLine, EveryLineJoinsItsEndsWithOnePixelPerStep) {
    std::srand(7);
    std::vector<std::pair<ScreenPoint, ScreenPoint>> lines = {
        {{200, 152}, {195, 59}},  // the spear shaft of the figure's first pose
        {{0, 0}, {319, 199}},
        {{319, 0}, {0, 199}},
    };
    for (int i = 0; i < 300; ++i) {
        const ScreenPoint a{static_cast<std::int16_t>(std::rand() % 320),
                            static_cast<std::int16_t>(std::rand() % 200)};
        const ScreenPoint b{static_cast<std::int16_t>(std::rand() % 320),
                            static_cast<std::int16_t>(std::rand() % 200)};
        lines.push_back({a, b});
    }
    for (const auto& [first, second] : lines) {
        SCOPED_TRACE(testing::Message() << "(" << first.x << ", " << first.y << ") from ("
                                        << second.x << ", " << second.y << ")");
        Canvas canvas;
        draw_line(canvas.raster, canvas.line, first, second);
        const std::set<Pixel> lit = canvas.lit();
        const int dx = std::abs(first.x - second.x), dy = std::abs(first.y - second.y);
        ASSERT_EQ(lit.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
        EXPECT_TRUE(lit.count({first.x, first.y}));
        EXPECT_TRUE(lit.count({second.x, second.y}));
        // One pixel per row of a steep line, per column of a shallow one, and
        // neighbouring rows or columns at most one apart across.
        std::vector<int> across(std::max(dx, dy) + 1, -1);
        const bool shallow = dx > dy;
        const int lo = shallow ? std::min(first.x, second.x) : std::min(first.y, second.y);
        for (const auto& [x, y] : lit) {
            const int along = (shallow ? x : y) - lo;
            ASSERT_GE(along, 0);
            ASSERT_LT(along, static_cast<int>(across.size()));
            ASSERT_EQ(across[along], -1) << "two pixels at one step";
            across[along] = shallow ? y : x;
        }
        for (std::size_t i = 1; i < across.size(); ++i)
            ASSERT_LE(std::abs(across[i] - across[i - 1]), 1);
    }
}

}  // namespace
}  // namespace vz
