// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bump/field.h"
#include "raster/raster.h"
#include "support/float_bits.h"
#include "support/isa_params.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

using test::bits;
using test::from_bits;

// The field on each instruction set's kernel.
struct FieldFixture : ::testing::TestWithParam<Isa> {
    std::unique_ptr<Raster> raster = std::make_unique<Raster>();
    FieldState field{};

    void SetUp() override {
        raster->field_surface.fill(255);  // a colour no field holds
        raster->draw_target = &raster->field_surface;
    }
    const Surface& render_at(float scale) {
        field.field_scale = scale;
        kernels_for(GetParam()).field_heights(field, *raster);
        return raster->field_surface;
    }
    std::uint8_t at(int x, int y) const { return raster->field_surface[y * 320 + x]; }
};

TEST_P(FieldFixture, ZeroScaleIsFlatAt191) {
    const Surface& s = render_at(0.0f);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::uint8_t v) { return v == 191; }));
    EXPECT_EQ(raster->pen, 191);
}

// Every pixel is overwritten and the pen keeps the colour of (319, 199).
TEST_P(FieldFixture, WritesEveryPixelAndLeavesThePenOnTheLast) {
    const float scales[] = {from_bits(0x3E7AE147), from_bits(0x3DCCCCD2), 1.0f, 3.0f, 1000.0f};
    for (const float scale : scales) {
        SetUp();
        const Surface& s = render_at(scale);
        EXPECT_EQ(raster->pen, s[63999]) << scale;
        // Nothing is left of the fill, and as the sum of the two waves stays within
        // -127..127 no colour wraps round to 255.
        EXPECT_EQ(std::count(s.begin(), s.end(), 255), 0) << scale;
        EXPECT_EQ(at(0, 0), 191) << scale;  // its sum is exactly 0 + 63.5
    }
}

TEST_P(FieldFixture, PeakScaleSpansTheWholeColourRange) {
    const Surface& s = render_at(from_bits(0x3E7AE147));
    const auto [low, high] = std::minmax_element(s.begin(), s.end());
    EXPECT_EQ(*low, 0);
    EXPECT_EQ(*high, 254);
}

// Values worked out from the formula in double, none near a tie.
TEST_P(FieldFixture, PixelsAtTheScalesOfActThree) {
    struct Case {
        std::uint32_t scale_bits;
        int x, y;
        std::uint8_t colour;
    };
    const Case cases[] = {
        {0x3E7AE147, 1, 0, 206},     {0x3E7AE147, 10, 7, 158},    {0x3E7AE147, 100, 51, 153},
        {0x3E7AE147, 200, 150, 103}, {0x3E7AE147, 319, 199, 155}, {0x3DCCCCD2, 13, 0, 252},
        {0x3DCCCCD2, 10, 7, 229},    {0x3DCCCCD2, 100, 51, 116},  {0x3C23D718, 100, 51, 236},
        {0x3C23D718, 319, 199, 98},
    };
    for (const Case& c : cases) {
        render_at(from_bits(c.scale_bits));
        EXPECT_EQ(at(c.x, c.y), c.colour)
            << std::hex << c.scale_bits << std::dec << " (" << c.x << ", " << c.y << ")";
    }
}

// At the remainder float32 stepping leaves, column 0 alone has no sine term to
// lift its cosine term, a hair below 63.5 in rows 1 to 199, over the half.
TEST_P(FieldFixture, TinyRemainderScaleDarkensColumnZeroBelowRowZero) {
    auto expected = std::make_unique<Surface>();
    expected->fill(191);
    for (int y = 1; y < 200; ++y) (*expected)[y * 320] = 190;
    EXPECT_SURFACE_EQ(render_at(from_bits(0x32680000)), *expected);
}

INSTANTIATE_ON_EVERY_ISA(FieldFixture);

// Each step is one float32 rounding of the exact sum or difference, so the way
// back down does not return to 0 and the remainders carry from run to run.
TEST(FieldScale, StepsRoundOnceToFloat32) {
    struct Run {
        int frames;
        bool up;
        bool fine_step;
        std::uint32_t after_bits;
    };
    const Run runs[] = {
        {70, true, false, 0x3E7AE147}, {70, false, false, 0x32680000},
        {70, true, false, 0x3E7AE147}, {70, false, false, 0x32680000},
        {100, true, true, 0x3DCCCCD2}, {100, false, true, 0x32440000},
        {100, true, true, 0x3DCCCCD2}, {90, false, true, 0x3C23D718},
    };
    FieldState field;
    int run_number = 1;
    for (const Run& run : runs) {
        field.field_step = run.fine_step ? field.field_step_fine : 0.0035f;
        for (int i = 0; i < run.frames; ++i)
            run.up ? field_scale_up(field) : field_scale_down(field);
        EXPECT_EQ(bits(field.field_scale), run.after_bits) << "run " << run_number;
        ++run_number;
    }
}

}  // namespace
}  // namespace vz
