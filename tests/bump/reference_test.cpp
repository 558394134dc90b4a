// The bump subsystem's production kernels against the walks as written: the
// shader on random heights and light maps in every variant, the field at
// scales from 0 to far beyond the show's, the light map with its own and
// other centres. Each comparison covers the records the walk leaves behind.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/field_waves.h"
#include "bump/light_map.h"
#include "driver/demo.h"
#include "driver/show.h"
#include "platform/headless.h"

namespace vz {
namespace {

constexpr GradientVariant all_variants[] = {GradientVariant::plain, GradientVariant::high_bytes,
                                            GradientVariant::split_x, GradientVariant::left_only};

bool operator==(const BumpState& a, const BumpState& b) {
    return a.light_x == b.light_x && a.light_y == b.light_y && a.nx == b.nx && a.ny == b.ny &&
           a.x == b.x && a.j == b.j && a.dx == b.dx && a.dy == b.dy;
}

TEST(BumpReference, ShaderEqualsTheWalkOnRandomHeightsInEveryVariant) {
    std::mt19937 random(3);
    auto heights = std::make_unique<Surface>();
    auto light = std::make_unique<LightMap>();
    auto expected = std::make_unique<Surface>();
    auto actual = std::make_unique<Surface>();
    struct Light {
        std::uint16_t x, y;
    };
    const Light lights[] = {{160, 100}, {0, 0}, {65000, 300}};
    for (int round = 0; round < 3; ++round) {
        for (auto& h : *heights) h = static_cast<std::uint8_t>(random());
        for (auto& l : *light) l = static_cast<std::uint8_t>(random());
        for (const GradientVariant variant : all_variants) {
            for (const Light& light_at : lights) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " variant "
                                                  << int(variant) << " light_x " << light_at.x);
                BumpState start;
                start.light_x = light_at.x;
                start.light_y = light_at.y;
                expected->fill(7);
                *actual = *expected;
                BumpState walked = start, fast = start;
                bump_shade_reference(walked, variant, *heights, *light, *expected);
                bump_shade(fast, variant, *heights, *light, *actual);
                EXPECT_EQ(*actual, *expected);
                EXPECT_TRUE(fast == walked);
            }
        }
    }
}

TEST(FieldReference, FieldEqualsThePerPixelWalkAtManyScales) {
    const float scales[] = {0.0f, std::bit_cast<float>(0x32680000u), 0.0035f, 0.1f,
                            std::bit_cast<float>(0x3E7AE147u), 1.0f, 3.0f, -0.7f, 1000.0f, 1e6f};
    auto walked = std::make_unique<Raster>();
    auto fast = std::make_unique<Raster>();
    walked->draw_target = &walked->field_surface;
    fast->draw_target = &fast->field_surface;
    std::vector<float> all(std::begin(scales), std::end(scales));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any_scale(-4.0f, 4.0f);
    for (int i = 0; i < 200; ++i) all.push_back(any_scale(random));
    for (const float scale : all) {
        SCOPED_TRACE(scale);
        FieldState walked_field;
        walked_field.field_scale = scale;
        FieldState fast_field = walked_field;
        walked->pen = fast->pen = 3;
        render_field_reference(walked_field, *walked);
        render_field(fast_field, *fast);
        EXPECT_EQ(fast->field_surface, walked->field_surface);
        EXPECT_EQ(fast->pen, walked->pen);
        EXPECT_EQ(fast_field.value, walked_field.value);
        EXPECT_EQ(fast_field.column, walked_field.column);
        EXPECT_EQ(fast_field.row, walked_field.row);
    }
}

// Every scale the whole show renders the field at.
std::vector<float> show_scales;
void recording_render_field(FieldState& field, Raster& raster) {
    show_scales.push_back(field.field_scale);
    render_field(field, raster);
}

std::vector<float> scales_of_the_show() {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->kernels.render_field = recording_render_field;
    show_scales.clear();
    demo_main(*show);
    return show_scales;
}

// render_field takes a pixel's height from its approximate terms wherever their
// sum lies more than two steps of 2^-24 from a half, and that is exact only if
// each term is within half a step, plus a margin well below half a step, of
// the library's: checked at every scale of the show and at many others.
TEST(FieldReference, WaveTermsStayWithinHalfAStepOfTheLibrarys) {
    std::vector<float> scales = scales_of_the_show();
    ASSERT_GT(scales.size(), 100u);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> any_scale(-4.0f, 4.0f);
    for (int i = 0; i < 20000; ++i) scales.push_back(any_scale(random));
    for (int e = -40; e <= 1; ++e) scales.push_back(std::ldexp(1.0f, e)), scales.push_back(-std::ldexp(1.3f, e));
    std::int32_t columns[320], rows[200];
    double worst = 0;
    for (const float scale : scales) {
        const double k = scale;
        const double amplitude = 63.5f;
        ASSERT_TRUE(field_wave_terms(k, amplitude, columns, rows)) << scale;
        for (int x = 0; x < 320; ++x)
            worst = std::max(worst, std::abs(columns[x] - std::ldexp(std::sin(x * k) * amplitude, 24)));
        for (int y = 0; y < 200; ++y)
            worst = std::max(worst, std::abs(rows[y] - std::ldexp(std::cos(y * k) * amplitude, 24)));
    }
    EXPECT_LT(worst, 0.5 + 1e-3);
    // Outside the range they are built for, render_field evaluates every term.
    EXPECT_FALSE(field_wave_terms(4.5, 63.5, columns, rows));
    EXPECT_FALSE(field_wave_terms(0.1, 64.0, columns, rows));
}

// The shared mirror images hold only for a centre on a whole entry; any other
// centre takes the walk, and the record ends on the last entry either way.
TEST(LightMapReference, LightMapEqualsTheWalkForSeveralCentres) {
    struct Case {
        float centre, radius, gain;
    };
    const Case cases[] = {{128, 128, 254}, {100, 128, 254}, {0, 60, 254},
                          {255, 300, 200}, {127.5f, 128, 254}, {128, 0.3f, 254}};
    auto walked = std::make_unique<LightMap>();
    auto fast = std::make_unique<LightMap>();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "centre " << c.centre << " radius " << c.radius);
        LightMapState walked_state;
        walked_state.light_centre = c.centre;
        walked_state.light_radius = c.radius;
        walked_state.light_gain = c.gain;
        LightMapState fast_state = walked_state;
        build_light_map_reference(*walked, walked_state);
        build_light_map(*fast, fast_state);
        EXPECT_EQ(*fast, *walked);
        EXPECT_EQ(fast_state.column, walked_state.column);
        EXPECT_EQ(fast_state.row, walked_state.row);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fast_state.f),
                  std::bit_cast<std::uint32_t>(walked_state.f));
        EXPECT_EQ(fast_state.value, walked_state.value);
    }
}

}  // namespace
}  // namespace vz
