// SPDX-License-Identifier: GPL-3.0-or-later
// The shader against the plain per-pixel walk on random heights and light maps
// in every variant, with the record the walk leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "bump/bump.h"
#include "bump/light_map.h"
#include "support/isa_params.h"
#include "support/sequence_compare.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

// Runs each instruction set's kernel and the reference walk from equal start states on equally
// filled surfaces, then compares both pixels and final state. The variants are listed by hand, so
// a new one is covered only once it is added here.
constexpr GradientVariant all_variants[] = {GradientVariant::plain, GradientVariant::high_bytes,
                                            GradientVariant::split_x, GradientVariant::left_only};

struct BumpReference : ::testing::TestWithParam<Isa> {};

TEST_P(BumpReference, ShaderEqualsTheWalkOnRandomHeightsInEveryVariant) {
    // The fixed seed gives every instruction set the same bytes, so a failure can be repeated.
    std::mt19937 random(3);
    auto heights = std::make_unique<Surface>();
    auto light = std::make_unique<LightMap>();
    auto expected = std::make_unique<Surface>();
    auto actual = std::make_unique<Surface>();
    struct Light {
        std::uint16_t x, y;
    };
    // The last light lies off the 320 by 200 screen, so 16-bit differences wrap: 0 - 65000 becomes
    // 536.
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
                // Rows 0 and 199 are not shaded, so both surfaces need the same known fill there;
                // a stray write other than 7 then shows as a difference.
                expected->fill(7);
                *actual = *expected;
                // Both calls modify their state, so each gets its own copy.
                BumpState walked = start, fast = start;
                bump_shade_reference(walked, variant, *heights, *light, *expected);
                kernels_for(GetParam()).light_heights(fast, variant, *heights, *light, *actual);
                EXPECT_SURFACE_EQ(*actual, *expected);
                EXPECT_EQ(fast, walked);
            }
        }
    }
}

INSTANTIATE_ON_EVERY_ISA(BumpReference);

}  // namespace
}  // namespace vz
