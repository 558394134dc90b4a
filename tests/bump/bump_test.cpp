// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "support/isa_params.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

constexpr GradientVariant all_variants[] = {GradientVariant::plain, GradientVariant::high_bytes,
                                            GradientVariant::split_x, GradientVariant::left_only};

const char* name_of(GradientVariant v) {
    switch (v) {
        case GradientVariant::plain:
            return "plain";
        case GradientVariant::high_bytes:
            return "high_bytes";
        case GradientVariant::split_x:
            return "split_x";
        case GradientVariant::left_only:
            return "left_only";
    }
    return "?";
}

int offset(int x, int y) { return y * 320 + x; }

// Heights, the real light map, and two probe maps whose entries are the low and
// the high byte of their own index, so that shading through both recovers the
// exact index each pixel looked up.
struct ShaderFixture : ::testing::TestWithParam<Isa> {
    static void SetUpTestSuite() {
        light = new LightMap;
        LightMapState state;
        build_light_map(*light, state);
        low = new LightMap;
        high = new LightMap;
        for (int i = 0; i < 65536; ++i) {
            (*low)[i] = static_cast<std::uint8_t>(i);
            (*high)[i] = static_cast<std::uint8_t>(i >> 8);
        }
    }
    static void TearDownTestSuite() {
        delete light;
        delete low;
        delete high;
    }

    std::unique_ptr<Surface> heights = std::make_unique<Surface>();
    std::unique_ptr<Surface> screen = std::make_unique<Surface>();
    std::unique_ptr<Surface> screen_high = std::make_unique<Surface>();
    BumpState bump{};

    // The shader on each instruction set's kernel.
    void bump_shade(BumpState& state, GradientVariant variant, const Surface& from,
                    const LightMap& map, Surface& to) const {
        kernels_for(GetParam()).light_heights(state, variant, from, map, to);
    }
    void shade(GradientVariant variant) { bump_shade(bump, variant, *heights, *light, *screen); }
    // The index looked up for every pixel of rows 1 to 198.
    std::vector<std::uint16_t> indices(GradientVariant variant) {
        bump_shade(bump, variant, *heights, *low, *screen);
        bump_shade(bump, variant, *heights, *high, *screen_high);
        std::vector<std::uint16_t> result(64000);
        for (int o = 320; o < 63680; ++o)
            result[o] = static_cast<std::uint16_t>((*screen_high)[o] << 8 | (*screen)[o]);
        return result;
    }

    static LightMap* light;
    static LightMap* low;
    static LightMap* high;
};
LightMap* ShaderFixture::light = nullptr;
LightMap* ShaderFixture::low = nullptr;
LightMap* ShaderFixture::high = nullptr;

// Pixel (100, 51) between fixed neighbours, both ways round: negative
// differences wrap to large positive ones.
TEST_P(ShaderFixture, GradientVariantsAtOnePixel) {
    struct Case {
        GradientVariant variant;
        std::uint8_t left, right, up, down;
        std::uint16_t gx, gy, nx, ny, index;
        std::uint8_t colour;
    };
    const Case cases[] = {
        {GradientVariant::plain, 190, 200, 180, 185, 10, 5, 198, 183, 47046, 77},
        {GradientVariant::high_bytes, 190, 200, 180, 185, 2560, 1280, 2748, 1458, 48316, 86},
        {GradientVariant::split_x, 190, 200, 180, 185, 51266, 5, 51454, 183, 32766, 4},
        {GradientVariant::left_only, 190, 200, 180, 185, 66, 5, 254, 183, 47102, 0},
        {GradientVariant::plain, 200, 190, 185, 180, 246, 251, 434, 429, 44722, 119},
        {GradientVariant::high_bytes, 200, 190, 185, 180, 62976, 64256, 63164, 64434, 43196, 111},
        {GradientVariant::split_x, 200, 190, 185, 180, 48696, 251, 48884, 429, 27636, 20},
        {GradientVariant::left_only, 200, 190, 185, 180, 56, 251, 244, 429, 44532, 7},
    };
    const int o = offset(100, 51);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name_of(c.variant) << " L=" << int(c.left));
        heights->fill(0);
        (*heights)[o - 1] = c.left;
        (*heights)[o + 1] = c.right;
        (*heights)[o - 320] = c.up;
        (*heights)[o + 320] = c.down;
        EXPECT_EQ(indices(c.variant)[o], c.index);
        shade(c.variant);
        EXPECT_EQ((*screen)[o], c.colour);
        // nx and ny are gx and gy moved by the pixel's distance from the light.
        const auto dx = static_cast<std::uint16_t>(100 - 160);
        const auto dy = static_cast<std::uint16_t>(50 - 100);
        EXPECT_EQ(static_cast<std::uint16_t>(c.gx - dx + 128), c.nx);
        EXPECT_EQ(static_cast<std::uint16_t>(c.gy - dy + 128), c.ny);
    }
}

// On a flat field the spot's centre lands on (160, 101); the column part of the
// index borrows from or carries into the row part at the screen's sides.
TEST_P(ShaderFixture, FlatFieldShowsTheSpotCentredOnTheLight) {
    const std::uint8_t flat_heights[] = {0, 191, 255};
    for (const std::uint8_t c : flat_heights) {
        heights->fill(c);
        for (const GradientVariant v : {GradientVariant::plain, GradientVariant::high_bytes}) {
            SCOPED_TRACE(::testing::Message() << name_of(v) << " height " << int(c));
            const std::vector<std::uint16_t> index = indices(v);
            for (int y = 1; y <= 198; ++y)
                for (int x = 0; x < 320; ++x)
                    ASSERT_EQ(index[offset(x, y)], ((229 - y) * 256 + 288 - x) & 0xFFFF)
                        << "(" << x << ", " << y << ")";
        }
    }
}

TEST_P(ShaderFixture, FlatFieldAtTheLight) {
    struct Case {
        std::uint8_t height;
        GradientVariant variant;
        std::uint16_t index;
        std::uint8_t colour;
    };
    const Case cases[] = {
        {191, GradientVariant::plain, 32896, 255},  {191, GradientVariant::high_bytes, 32896, 255},
        {191, GradientVariant::split_x, 16321, 72}, {191, GradientVariant::left_only, 32961, 125},
        {0, GradientVariant::plain, 32896, 255},    {0, GradientVariant::high_bytes, 32896, 255},
        {0, GradientVariant::split_x, 32896, 255},  {0, GradientVariant::left_only, 32896, 255},
    };
    const int o = offset(160, 101);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name_of(c.variant) << " height " << int(c.height));
        heights->fill(c.height);
        EXPECT_EQ(indices(c.variant)[o], c.index);
        shade(c.variant);
        EXPECT_EQ((*screen)[o], c.colour);
    }
}

// The neighbours' offsets run on through the row ends: a height at (319, 0) is
// the left neighbour of (0, 1) and the upper one of (319, 1); a height at (0, 199)
// the right neighbour of (319, 198) and the lower one of (0, 198). No other
// pixel sees them.
TEST_P(ShaderFixture, NeighboursRunOnThroughRowEnds) {
    struct Case {
        int height_x, height_y;
        GradientVariant variant;
        int probe_x, probe_y;
        std::uint16_t index;
    };
    const Case cases[] = {
        // 256 - 10 = 246 as the column part, carrying 2 into the row part.
        {319, 0, GradientVariant::left_only, 0, 1, 58902},
        // (128 - 97 + 7) * 256 + (128 - 159).
        {0, 199, GradientVariant::split_x, 319, 198, 9697},
    };
    const std::uint8_t height = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << name_of(c.variant));
        heights->fill(0);
        const std::vector<std::uint16_t> flat = indices(c.variant);
        (*heights)[offset(c.height_x, c.height_y)] = c.height_x == 319 ? 10 : height;
        const std::vector<std::uint16_t> bumped = indices(c.variant);
        EXPECT_EQ(bumped[offset(c.probe_x, c.probe_y)], c.index);
        std::vector<int> changed;
        for (int o = 320; o < 63680; ++o)
            if (bumped[o] != flat[o]) changed.push_back(o);
        const std::vector<int> expected = c.height_y == 0
                                              ? std::vector<int>{offset(0, 1), offset(319, 1)}
                                              : std::vector<int>{offset(0, 198), offset(319, 198)};
        EXPECT_EQ(changed, expected);
    }
}

TEST_P(ShaderFixture, WritesOnlyRowsOneTo198) {
    auto lit = std::make_unique<LightMap>();
    lit->fill(0x11);
    for (int i = 0; i < 64000; ++i) (*heights)[i] = static_cast<std::uint8_t>(i * 7 >> 2);
    auto expected = std::make_unique<Surface>();
    expected->fill(0x11);
    std::fill_n(expected->begin(), surface_width, 0xAB);
    std::fill_n(expected->end() - surface_width, surface_width, 0xAB);
    for (const GradientVariant v : all_variants) {
        SCOPED_TRACE(name_of(v));
        screen->fill(0xAB);
        bump_shade(bump, v, *heights, *lit, *screen);
        EXPECT_SURFACE_EQ(*screen, *expected);
    }
}

INSTANTIATE_ON_EVERY_ISA(ShaderFixture);

}  // namespace
}  // namespace vz
