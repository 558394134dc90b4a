// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bump/light_map.h"

namespace vz {
namespace {

struct LightMapFixture : ::testing::Test {
    static void SetUpTestSuite() {
        map = new LightMap;
        map->fill(0xAA);  // every entry must be written
        LightMapState state;
        build_light_map(*map, state);
    }
    static void TearDownTestSuite() {
        delete map;
        map = nullptr;
    }
    static int at(int column, int row) { return (*map)[row * 256 + column]; }
    static LightMap* map;
};
LightMap* LightMapFixture::map = nullptr;

TEST_F(LightMapFixture, CentreAloneReaches255AndNothingIs254) {
    EXPECT_EQ(at(128, 128), 255);
    EXPECT_EQ(std::count(map->begin(), map->end(), 255), 1);
    EXPECT_EQ(std::count(map->begin(), map->end(), 254), 0);
    EXPECT_EQ(at(127, 128), 253);
    EXPECT_EQ(at(129, 128), 253);
    EXPECT_EQ(at(128, 127), 253);
    EXPECT_EQ(at(128, 129), 253);
}

// Along row 128, down column 128 and along the diagonal from the centre.
TEST_F(LightMapFixture, ProfilesThroughTheSpot) {
    struct Case {
        int column, row, value;
    };
    // clang-format off
    const Case cases[] = {
        // Row 128: 0, 2, 4, 6, ...; f = 0.25 at column 32 gives 63.5 plus a hair.
        {0, 128, 0}, {1, 128, 2}, {2, 128, 4}, {3, 128, 6}, {32, 128, 64}, {64, 128, 127},
        {192, 128, 127}, {255, 128, 2},
        // Column 128, every 16th row from the centre.
        {128, 144, 223}, {128, 160, 191}, {128, 176, 159}, {128, 192, 127}, {128, 208, 95},
        {128, 224, 64}, {128, 240, 32},
        // The diagonal, every 8th entry from the centre.
        {136, 136, 232}, {144, 144, 209}, {152, 152, 187}, {160, 160, 164}, {168, 168, 142},
        {176, 176, 119}, {184, 184, 97}, {192, 192, 74}, {200, 200, 52}, {208, 208, 29},
        {216, 216, 7}, {224, 224, 0},
        // The corners.
        {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(at(c.column, c.row), c.value) << "(" << c.column << ", " << c.row << ")";
}

// Zero on and outside the circle of radius 128, and inside it wherever 254 f
// is below one half.
TEST_F(LightMapFixture, ZeroEntriesOnAndInsideTheRim) {
    int outside = 0, zero_inside = 0, lit = 0;
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            const int a = column - 128, b = row - 128;
            if (a * a + b * b >= 128 * 128) {
                ++outside;
                EXPECT_EQ(at(column, row), 0) << "(" << column << ", " << row << ")";
            } else if (at(column, row) == 0) {
                ++zero_inside;
            } else {
                ++lit;
            }
        }
    }
    EXPECT_EQ(outside, 14107);
    EXPECT_EQ(zero_inside, 184);
    EXPECT_EQ(lit, 51245);
}

TEST_F(LightMapFixture, SymmetricAboutBothAxesAndTheDiagonal) {
    for (int a = -127; a <= 127; ++a) {
        for (int b = -127; b <= 127; ++b) {
            const int v = at(128 + a, 128 + b);
            ASSERT_EQ(at(128 - a, 128 + b), v) << a << ", " << b;
            ASSERT_EQ(at(128 + a, 128 - b), v) << a << ", " << b;
            ASSERT_EQ(at(128 + b, 128 + a), v) << a << ", " << b;
        }
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(at(i, 0), 0) << i;  // row 0 and column 0 have no mirror partner
        EXPECT_EQ(at(0, i), 0) << i;
    }
}

}  // namespace
}  // namespace vz
