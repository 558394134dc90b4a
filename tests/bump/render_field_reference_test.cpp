// SPDX-License-Identifier: GPL-3.0-or-later
// The field against the plain per-pixel walk at scales from 0 to far beyond
// the show's, and the approximate wave terms its shortcut rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bump/field.h"
#include "bump/field_waves.h"
#include "driver/demo.h"
#include "driver/show.h"
#include "platform/headless.h"
#include "support/float_bits.h"
#include "support/isa_params.h"
#include "support/printers.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

struct FieldReference : ::testing::TestWithParam<Isa> {};

TEST_P(FieldReference, FieldEqualsThePerPixelWalkAtManyScales) {
    // 0x3B0FC75B: row 81's term lies a step of 2^-24 below a half, so that no
    // column's fraction can carry into it (the row's threshold is past the
    // last slot).
    const float scales[] = {0.0f,
                            test::from_bits(0x32680000u),
                            test::from_bits(0x3B0FC75Bu),
                            0.0035f,
                            0.1f,
                            test::from_bits(0x3E7AE147u),
                            1.0f,
                            3.0f,
                            -0.7f,
                            1000.0f,
                            1e6f};
    auto walked = std::make_unique<Raster>();
    auto fast = std::make_unique<Raster>();
    walked->draw_target = &walked->field_surface;
    fast->draw_target = &fast->field_surface;
    std::vector<float> all(std::begin(scales), std::end(scales));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any_scale(-4.0f, 4.0f);
    for (int i = 0; i < 200; ++i) all.push_back(any_scale(random));
    for (const float scale : all) {
        FieldState walked_field;
        walked_field.field_scale = scale;
        walked->pen = 3;
        const FieldState start = walked_field;
        render_field_reference(walked_field, *walked);
        SCOPED_TRACE("at scale " + std::to_string(scale));
        FieldState fast_field = start;
        fast->pen = 3;
        fast->field_surface.fill(0);
        kernels_for(GetParam()).field_heights(fast_field, *fast);
        EXPECT_SURFACE_EQ(fast->field_surface, walked->field_surface);
        EXPECT_EQ(fast->pen, walked->pen);
        EXPECT_EQ(fast_field, walked_field);
    }
}

INSTANTIATE_ON_EVERY_ISA(FieldReference);

// Every scale the whole show renders the field at.
std::vector<float> show_scales;
void recording_render_field(FieldState& field, Raster& raster) {
    show_scales.push_back(field.field_scale);
    kernels_for(chosen_isa()).field_heights(field, raster);
}

std::vector<float> scales_of_the_show() {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->kernels.field_heights = recording_render_field;
    show_scales.clear();
    demo_main(*show);
    return show_scales;
}

// render_field takes a pixel's height from its approximate terms wherever their
// sum lies more than two steps of 2^-24 from a half, and that is exact only if
// each term is within half a step, plus a margin well below half a step, of
// the library's: checked at every scale of the show and at many others.
TEST(FieldWaves, WaveTermsStayWithinHalfAStepOfTheLibrarys) {
    std::vector<float> scales = scales_of_the_show();
    ASSERT_GT(scales.size(), 100u);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any_scale(-4.0f, 4.0f);
    for (int i = 0; i < 20000; ++i) scales.push_back(any_scale(random));
    for (int e = -40; e <= 1; ++e)
        scales.push_back(std::ldexp(1.0f, e)), scales.push_back(-std::ldexp(1.3f, e));
    std::int32_t columns[320], rows[200];
    double worst = 0;
    for (const float scale : scales) {
        const double k = scale;
        const double amplitude = 63.5f;
        ASSERT_TRUE(field_wave_terms(k, amplitude, columns, rows)) << scale;
        for (int x = 0; x < 320; ++x)
            worst =
                std::max(worst, std::abs(columns[x] - std::ldexp(std::sin(x * k) * amplitude, 24)));
        for (int y = 0; y < 200; ++y)
            worst =
                std::max(worst, std::abs(rows[y] - std::ldexp(std::cos(y * k) * amplitude, 24)));
    }
    EXPECT_LT(worst, 0.5 + 1e-3);
    // Outside the range they are built for, render_field evaluates every term.
    EXPECT_FALSE(field_wave_terms(4.5, 63.5, columns, rows));
    EXPECT_FALSE(field_wave_terms(0.1, 64.0, columns, rows));
}
}  // namespace
}  // namespace vz
