// SPDX-License-Identifier: GPL-3.0-or-later
// Act three's frame loop on the headless PC: the frames it plays, what each
// draws, the scale it leaves, and Esc at the head of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/abort.h"
#include "driver/demo.h"
#include "driver/kernels.h"
#include "driver/run_bump.h"
#include "platform/headless.h"
#include "support/float_bits.h"
#include "support/sequence_compare.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

using test::bits;

// A run on the headless PC, starting from act two's drawing target.
struct RunFixture : ::testing::Test {
    explicit RunFixture(std::vector<KeyEvent> keys = {}) : pc(std::move(keys)) {}
    HeadlessPc pc;
    std::unique_ptr<Show> show = std::make_unique<Show>(pc);

    void SetUp() override {
        show->raster.draw_target = &show->raster.main_surface;
        LightMapState state;
        build_light_map(show->light_map, state);
    }
    float stepped(float from, int steps, BumpDirection direction) const {
        FieldState f = show->field;
        f.field_scale = from;
        for (int i = 0; i < steps; ++i)
            direction == BumpDirection::up ? field_scale_up(f) : field_scale_down(f);
        return f.field_scale;
    }
    // What frame `frames_before` of a run from `start` draws, shaded.
    void expect_last_frame_drawn(float start, int frames_before, BumpDirection direction) {
        auto raster = std::make_unique<Raster>();
        raster->draw_target = &raster->field_surface;
        FieldState f = show->field;
        f.field_scale = stepped(start, frames_before, direction);
        kernels_for(chosen_isa()).field_heights(f, *raster);
        EXPECT_SURFACE_EQ(show->raster.field_surface, raster->field_surface);
        EXPECT_EQ(show->raster.pen, raster->pen);
        auto screen = std::make_unique<Surface>();
        BumpState bump;
        kernels_for(chosen_isa())
            .light_heights(bump, show->gradient_variant, raster->field_surface, show->light_map,
                           *screen);
        // Rows 0 and 199 are the present's, not the shader's.
        std::copy_n(pc.screen().begin(), surface_width, screen->begin());
        std::copy_n(pc.screen().end() - surface_width, surface_width,
                    screen->end() - surface_width);
        EXPECT_SURFACE_EQ(pc.screen(), *screen);
    }
};

TEST_F(RunFixture, PlaysBumpFramesFramesAndLeavesFieldSurfaceTheTarget) {
    struct Case {
        std::uint16_t frames;
        BumpDirection direction;
        GradientVariant variant;
        float start;
    };
    const Case cases[] = {
        {1, BumpDirection::up, GradientVariant::plain, 0.0f},
        {3, BumpDirection::down, GradientVariant::split_x, 0.2f},
        {70, BumpDirection::up, GradientVariant::left_only, 0.0f},
    };
    std::uint32_t frames_so_far = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, "
                                          << "variant " << int(c.variant));
        show->raster.draw_target = &show->raster.main_surface;
        show->gradient_variant = c.variant;
        show->field.field_scale = c.start;
        show->field.bump_frames = c.frames;
        std::vector<std::uint32_t> drawn_at;
        pc.set_observer([&](std::uint32_t, const Surface&, const HeadlessPc::Dac&) {
            drawn_at.push_back(bits(show->field.field_scale));
        });
        run_bump(*show, c.direction);

        frames_so_far += c.frames;
        EXPECT_EQ(pc.frames(), frames_so_far);
        EXPECT_EQ(show->field.bump_frames, 0);
        EXPECT_EQ(show->raster.draw_target, &show->raster.field_surface);
        EXPECT_EQ(bits(show->field.field_scale), bits(stepped(c.start, c.frames, c.direction)));
        // Frame i is drawn, and waited for, at the start value moved i steps.
        std::vector<std::uint32_t> want;
        for (int i = 0; i < c.frames; ++i) want.push_back(bits(stepped(c.start, i, c.direction)));
        EXPECT_SEQUENCE_EQ(drawn_at, want) << "the scales' bits, frame by frame from 0";
        expect_last_frame_drawn(c.start, c.frames - 1, c.direction);
    }
}

TEST_F(RunFixture, ZeroCountPlaysNoFrame) {
    show->field.bump_frames = 0;
    run_bump(*show, BumpDirection::up);
    EXPECT_EQ(pc.frames(), 0u);
    EXPECT_EQ(show->raster.draw_target, &show->raster.main_surface);
    EXPECT_EQ(show->field.field_scale, 0.0f);
    EXPECT_SURFACE_EQ(pc.screen(), Surface{});
}

// Esc becomes the latest scan code as frame 2 begins: the third frame's test
// fires before anything of that frame is drawn or stepped.
struct RunWithEscape : RunFixture {
    RunWithEscape() : RunFixture({{2, 0x01}}) {}
};

TEST_F(RunWithEscape, EscAtTheHeadOfAFrameDrawsNothingOfIt) {
    show->field.field_scale = 0.1f;
    show->field.bump_frames = 5;
    show->gradient_variant = GradientVariant::high_bytes;
    EXPECT_THROW(run_bump(*show, BumpDirection::up), ShowAborted);
    EXPECT_EQ(pc.frames(), 2u);
    EXPECT_EQ(show->field.bump_frames, 3);
    EXPECT_EQ(bits(show->field.field_scale), bits(stepped(0.1f, 2, BumpDirection::up)));
    expect_last_frame_drawn(0.1f, 1, BumpDirection::up);
}

}  // namespace
}  // namespace vz
