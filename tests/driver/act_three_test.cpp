// SPDX-License-Identifier: GPL-3.0-or-later
// Act three on the headless PC, from the state act two leaves: main_surface all 0
// and the drawing target, a screen still showing act two's last picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "bump/bump.h"
#include "bump/field.h"
#include "driver/abort.h"
#include "driver/demo.h"
#include "driver/kernels.h"
#include "platform/headless.h"
#include "raster/blur.h"
#include "raster/palette.h"
#include "support/float_bits.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

using test::bits;

enum class Target { main_surface, field_surface, screen, other };

// What each frame begins with: the settings it was drawn with and the light's pixel.
struct FrameState {
    GradientVariant variant;
    std::uint16_t bump_frames;
    std::uint32_t scale_bits;
    std::uint32_t step_bits;
    Target target;
    std::uint8_t light_pixel;  // screen (160, 101)
};

struct Snapshot {
    Surface screen;
    Surface field_surface;
};

struct ActThreeRun {
    std::unique_ptr<HeadlessPc> pc;
    std::unique_ptr<Show> show;
    std::vector<FrameState> frames{FrameState{}};  // indexed from frame 1
    std::map<std::uint32_t, std::unique_ptr<Snapshot>> snapshots;
    bool aborted = false;

    Target target() const {
        const Surface* t = show->raster.draw_target;
        if (t == &show->raster.main_surface) return Target::main_surface;
        if (t == &show->raster.field_surface) return Target::field_surface;
        if (t == &pc->screen()) return Target::screen;
        return Target::other;
    }
};

std::unique_ptr<ActThreeRun> play_act_three(std::vector<KeyEvent> keys,
                                            const std::set<std::uint32_t>& snapshot_frames = {}) {
    auto run = std::make_unique<ActThreeRun>();
    run->pc = std::make_unique<HeadlessPc>(std::move(keys));
    run->show = std::make_unique<Show>(*run->pc);
    Show& show = *run->show;
    show.raster.draw_target = &show.raster.main_surface;
    run->pc->screen().fill(0x5A);
    ActThreeRun* r = run.get();
    run->pc->set_observer(
        [r, &snapshot_frames](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac&) {
            const Show& s = *r->show;
            r->frames.push_back({s.gradient_variant, s.field.bump_frames, bits(s.field.field_scale),
                                 bits(s.field.field_step), r->target(), screen[101 * 320 + 160]});
            if (snapshot_frames.count(frame))
                r->snapshots[frame] =
                    std::make_unique<Snapshot>(Snapshot{screen, s.raster.field_surface});
        });
    try {
        act_three(show);
    } catch (const ShowAborted&) {
        run->aborted = true;
    }
    run->pc->set_observer(nullptr);
    return run;
}

// Frames of interest: the first, inside run 2, the last of run 8, the melt.
const std::set<std::uint32_t> kept_frames = {1, 100, 669, 670, 680, 699, 700};

struct ActThree : ::testing::Test {
    static void SetUpTestSuite() { clean = play_act_three({}, kept_frames).release(); }
    static void TearDownTestSuite() {
        delete clean;
        clean = nullptr;
    }
    static ActThreeRun* clean;
};
ActThreeRun* ActThree::clean = nullptr;

TEST_F(ActThree, Plays700FramesAndLeavesItsStateForActFour) {
    const Show& show = *clean->show;
    HeadlessPc& pc = *clean->pc;
    EXPECT_FALSE(clean->aborted);
    EXPECT_EQ(pc.frames(), 700u);
    EXPECT_EQ(clean->target(), Target::field_surface);
    EXPECT_EQ(bits(show.field.field_scale), 0x3C23D718u);
    EXPECT_EQ(bits(show.field.field_step), 0x3A83126Fu);
    EXPECT_EQ(show.field.bump_frames, 0);
    EXPECT_EQ(show.gradient_variant, GradientVariant::left_only);
    EXPECT_EQ(show.raster.pen, show.raster.field_surface[63999]);

    // The bump palette, loaded once while the screen was black.
    ASSERT_EQ(pc.dac_loads().size(), 1u);
    EXPECT_EQ(pc.dac_loads()[0].frame, 0u);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(pc.dac()[i], bump_palette[i] >> 2) << i;

    // Rows 0 and 199 keep the black of the first present throughout.
    const Surface& screen = pc.screen();
    EXPECT_TRUE(std::all_of(screen.begin(), screen.begin() + 320, [](auto v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(screen.end() - 320, screen.end(), [](auto v) { return v == 0; }));
}

// field_surface keeps the last run's height field through the melt, and the
// screen is that run's last image under 30 passes of the filter.
TEST_F(ActThree, MeltFiltersTheScreenAndLeavesTheHeightField) {
    const Snapshot& last_shaded = *clean->snapshots.at(670);
    EXPECT_SURFACE_EQ(clean->show->raster.field_surface, last_shaded.field_surface);

    auto expected = std::make_unique<Raster>();
    expected->draw_target = &expected->field_surface;
    FieldState field;
    field.field_scale = test::from_bits(clean->frames[670].scale_bits);
    kernels_for(chosen_isa()).field_heights(field, *expected);
    EXPECT_SURFACE_EQ(last_shaded.field_surface, expected->field_surface);

    auto melted = std::make_unique<Surface>(last_shaded.screen);
    for (int pass = 0; pass < 30; ++pass) kernels_for(chosen_isa()).soften_and_darken(*melted);
    EXPECT_SURFACE_EQ(clean->pc->screen(), *melted);
}

TEST_F(ActThree, RunsInTheTabledOrder) {
    struct Case {
        std::uint32_t frame;
        GradientVariant variant;
        std::uint16_t bump_frames;                // before the frame's count-down
        std::optional<std::uint32_t> scale_bits;  // the value the frame is drawn with
        std::uint32_t step_bits;
        std::optional<std::uint8_t> light_pixel;
    };
    constexpr std::uint32_t coarse = 0x3B656042, fine = 0x3A83126F;
    const Case cases[] = {
        // Frames 1, 141, 281 and 481 shade a field flat around (160, 101) at
        // 191, which lights it 255, 255, 72 and 125 by variant.
        {1, GradientVariant::plain, 70, 0x00000000, coarse, 255},
        {71, GradientVariant::plain, 70, 0x3E7AE147, coarse, {}},
        {141, GradientVariant::high_bytes, 70, 0x32680000, coarse, 255},
        {211, GradientVariant::high_bytes, 70, 0x3E7AE147, coarse, {}},
        {281, GradientVariant::split_x, 100, 0x32680000, fine, 72},
        {381, GradientVariant::split_x, 100, 0x3DCCCCD2, fine, {}},
        {481, GradientVariant::left_only, 100, 0x32440000, fine, 125},
        {581, GradientVariant::left_only, 90, 0x3DCCCCD2, fine, {}},
        {670, GradientVariant::left_only, 1, {}, fine, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const FrameState& f = clean->frames.at(c.frame);
        EXPECT_EQ(f.variant, c.variant);
        EXPECT_EQ(f.bump_frames, c.bump_frames);
        if (c.scale_bits) {
            EXPECT_EQ(f.scale_bits, *c.scale_bits);
        }
        EXPECT_EQ(f.step_bits, c.step_bits);
        if (c.light_pixel) {
            EXPECT_EQ(f.light_pixel, *c.light_pixel);
        }
    }
    // The bump frames draw into field_surface, the melt frames into the screen.
    for (std::uint32_t frame = 1; frame <= 700; ++frame)
        ASSERT_EQ(clean->frames.at(frame).target,
                  frame <= 670 ? Target::field_surface : Target::screen)
            << frame;
}

// Esc seen at the head of a frame ends the act before anything of that frame
// is drawn or filtered: screen and field are as the clean run had them when the
// frame before began.
TEST_F(ActThree, EscEndsTheActAtTheNextFrameHead) {
    struct Case {
        std::uint32_t key_frame;  // Esc becomes the latest code as this frame begins
        Target target;
        std::uint16_t bump_frames;
    };
    const Case cases[] = {
        {0, Target::main_surface, 70},  // the first bump frame's test: nothing drawn
        {1, Target::field_surface, 69},
        {100, Target::field_surface, 40},
        {669, Target::field_surface, 1},
        {670, Target::screen, 0},  // the first melt frame's test: no pass
        {680, Target::screen, 0},
        {699, Target::screen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_frame);
        const auto run = play_act_three({{c.key_frame, 0x01}});
        EXPECT_TRUE(run->aborted);
        EXPECT_EQ(run->pc->frames(), c.key_frame);
        EXPECT_EQ(run->target(), c.target);
        EXPECT_EQ(run->show->field.bump_frames, c.bump_frames);
        if (c.key_frame == 0) {
            EXPECT_SURFACE_EQ(run->pc->screen(), Surface{});  // black from the present
            EXPECT_SURFACE_EQ(run->show->raster.field_surface, Surface{});
            EXPECT_EQ(run->pc->dac_loads().size(), 1u);
            EXPECT_EQ(run->show->light_map[128 * 256 + 128], 255);  // built to its end
        } else {
            const Snapshot& then = *clean->snapshots.at(c.key_frame);
            EXPECT_SURFACE_EQ(run->pc->screen(), then.screen);
            EXPECT_SURFACE_EQ(run->show->raster.field_surface, then.field_surface);
        }
    }
}

}  // namespace
}  // namespace vz
