// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "driver/abort.h"
#include "driver/demo.h"
#include "driver/kernels.h"
#include "platform/headless.h"
#include "raster/blur.h"
#include "support/float_bits.h"
#include "support/surface_compare.h"
#include "text/text.h"
#include "vector/warrior.h"

namespace vz {
namespace {

constexpr std::uint32_t act_one_frames = 920;
constexpr std::uint32_t last_hold_frame = 1440;  // act one and the act's nine holds
constexpr std::uint32_t last_frame = 2160;

using test::bits;

// 1.53 advanced `steps` times: how many figures the act has drawn.
float angle_after(int steps) {
    SpinState spin;
    spin.spin_angle = 1.53f;
    for (int i = 0; i < steps; ++i) advance_spin(spin);
    return spin.spin_angle;
}

// A machine that presses Esc as a frame is presented, once frame `from` has begun:
// in the middle of a loop frame, after its test and before its wait.
class EscOnPresent final : public Platform {
public:
    EscOnPresent(HeadlessPc& pc, std::uint32_t from) : pc_(pc), from_(from) {}
    void set_video_mode(std::uint8_t mode) override { pc_.set_video_mode(mode); }
    void load_dac(std::uint8_t start, int count, const std::uint8_t* c) override {
        pc_.load_dac(start, count, c);
    }
    bool retrace_active() override { return pc_.retrace_active(); }
    Surface& screen() override {
        if (pc_.frames() >= from_) pressed_ = true;
        return pc_.screen();
    }
    std::uint8_t read_scan_code() override { return pressed_ ? 0x01 : pc_.read_scan_code(); }
    void fm_select(std::uint8_t reg) override { pc_.fm_select(reg); }
    void fm_data(std::uint8_t value) override { pc_.fm_data(value); }
    std::uint8_t fm_status() override { return pc_.fm_status(); }
    std::span<const std::uint8_t, font_bytes> system_font() override { return pc_.system_font(); }
    void print_text(const char* text) override { pc_.print_text(text); }
    void exit_program(std::uint8_t status) override { pc_.exit_program(status); }

private:
    HeadlessPc& pc_;
    std::uint32_t from_;
    bool pressed_ = false;
};

// Acts one and two as demo_main plays them, up to where Esc ends the show.
struct Outcome {
    bool aborted = false;
    std::uint32_t frames_after_act_one = 0;
};

Outcome play_to_end_of_act_two(Show& show, const HeadlessPc& pc) {
    Outcome outcome;
    show.raster.draw_target = &show.raster.main_surface;
    show.platform.set_video_mode(0x13);
    try {
        act_one(show);
        outcome.frames_after_act_one = pc.frames();
        act_two(show);
    } catch (const ShowAborted&) {
        outcome.aborted = true;
    }
    return outcome;
}

// What the screen should show during `frame`, rebuilt from the act's script with
// the figure and text operations on a surface of its own.
class ExpectedScreens {
public:
    ExpectedScreens() {
        HeadlessPc pc;
        capture_font(font_, pc);
        set_normal_layout(layout_);
        layout_.char_advance = 8;
    }

    Surface at(std::uint32_t frame) const {
        auto surface = std::make_unique<Surface>();
        if (frame <= last_hold_frame) {
            // The still poses: each present is seen from the frame after it on.
            struct Step {
                std::uint32_t first_frame;
                int pose;  // 0: no new pose; else clear and draw this many steps on
                const char* text;
                std::uint16_t offset;
            };
            static constexpr Step steps[] = {
                {921, 1, "Umba-Umba", 3360}, {1001, 0, "wanna be", 6600},
                {1041, 0, "a", 9830},        {1081, 0, "demoscener", 13000},
                {1161, 2, nullptr, 0},       {1201, 0, "Tumba", 38400},
                {1241, 0, "Tumba", 41640},   {1321, 0, "Umba", 48000},
                {1361, 0, "Umba", 51240},
            };
            for (const Step& step : steps) {
                if (step.first_frame > frame) break;
                if (step.pose != 0) {
                    surface->fill(0);
                    add_figure(*surface, step.pose);
                }
                if (step.text != nullptr) add_text(*surface, step.text, step.offset);
            }
            return *surface;
        }
        // Loop frames: the figure one step further each frame; the first is drawn
        // over the second pose and its captions.
        const int steps = static_cast<int>(frame) - 1438;
        if (frame == last_hold_frame + 1) *surface = at(last_hold_frame);
        add_figure(*surface, steps);
        if (frame > last_hold_frame + 360) kernels_for(chosen_isa()).soften_and_darken(*surface);
        return *surface;
    }

private:
    static void add_figure(Surface& surface, int steps) {
        Raster raster{.draw_target = &surface};
        SpinState spin;
        spin.spin_angle = angle_after(steps - 1);
        LineState line;
        WarriorOutline outline{};
        draw_warrior_points(spin, raster, outline);
        draw_warrior_lines(raster, line, outline);
    }
    void add_text(Surface& surface, const char* text, std::uint16_t offset) const {
        Raster raster{.draw_target = &surface};
        draw_text(raster, layout_, font_, text, offset);
    }

    Font font_{};
    TextLayout layout_{};
};

const ExpectedScreens& expected_screens() {
    static const ExpectedScreens screens;
    return screens;
}

TEST(ActTwo, PlaysItsScriptFrameByFrame) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    std::vector<std::uint32_t> wrong_frames;
    pc.set_observer([&](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac&) {
        if (frame > act_one_frames && screen != expected_screens().at(frame))
            wrong_frames.push_back(frame);
    });
    const Outcome outcome = play_to_end_of_act_two(*show, pc);

    ASSERT_FALSE(outcome.aborted);
    EXPECT_EQ(outcome.frames_after_act_one, act_one_frames);
    EXPECT_EQ(pc.frames(), last_frame);  // 1240 frames of its own
    EXPECT_TRUE(wrong_frames.empty())
        << wrong_frames.size() << " frames differ, the first " << wrong_frames.front();
    EXPECT_SURFACE_EQ(pc.screen(), expected_screens().at(last_frame));
}

TEST(ActTwo, LeavesItsStateForActThree) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    play_to_end_of_act_two(*show, pc);

    // One spin step per figure: two poses and 720 loop frames.
    EXPECT_EQ(bits(show->spin.spin_angle), bits(angle_after(722)));
    EXPECT_EQ(bits(show->spin.spin_angle), 0x415CDDA1u);  // 13.804108619689941
    EXPECT_EQ(show->raster.draw_target, &show->raster.main_surface);
    EXPECT_SURFACE_EQ(show->raster.main_surface, Surface{});
    EXPECT_EQ(show->raster.pen, 255);
    EXPECT_EQ(show->layout.big_pixels, 0);
    EXPECT_EQ(show->layout.pixel_step, 1);
    EXPECT_EQ(show->layout.row_stride, 312);
    EXPECT_EQ(show->layout.char_advance, 8);
}

// The first sharp frame is drawn over the second pose and its captions; from the
// next frame on the figure stands alone. (So close to pi/2 the second and third
// poses fall on the same pixels, so the first frame adds nothing visible.)
TEST(ActTwo, OnlyTheFirstLoopFrameKeepsThePreviousPicture) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    std::vector<Surface> seen;  // frames 1440, 1441, 1442
    pc.set_observer([&](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac&) {
        if (frame >= last_hold_frame && frame <= last_hold_frame + 2) seen.push_back(screen);
    });
    play_to_end_of_act_two(*show, pc);
    ASSERT_EQ(seen.size(), 3u);
    const Surface &before = seen[0], &first = seen[1], &second = seen[2];
    auto captions = [](const Surface& s) {
        int lit = 0;
        for (int y = 120; y < 176; ++y)
            for (int x = 0; x < 100; ++x) lit += s[y * 320 + x] != 0;
        return lit;
    };
    for (int o = 0; o < surface_bytes; ++o) {
        if (before[o] != 0) {
            ASSERT_EQ(first[o], before[o]) << o;
        }
    }
    EXPECT_GT(captions(first), 0);
    EXPECT_EQ(captions(second), 0);
    EXPECT_FALSE(second == first);
}

struct EscCase {
    const char* name;
    std::vector<KeyEvent> keys;
    std::optional<std::uint32_t> esc_on_present_from;  // else the key script alone
    bool aborts;
    std::uint32_t frames;  // frames played when the show ends or act two returns
    int figures;           // calls of draw_warrior_points
    bool surface_cleared;  // the last frame ran to its clear
};

const EscCase esc_cases[] = {
    {"in the first hold", {{930, 0x01}}, {}, true, 930, 1, false},
    {"after the last hold", {{1440, 0x01}}, {}, true, 1440, 2, false},
    // A key that arrives with a loop frame's retrace: that frame is cleared, and
    // the next frame's test ends the show before it draws anything.
    {"with the first sharp retrace", {{1441, 0x01}}, {}, true, 1441, 3, true},
    {"with a sharp retrace", {{1500, 0x01}}, {}, true, 1500, 62, true},
    {"with the last sharp retrace", {{1800, 0x01}}, {}, true, 1800, 362, true},
    {"with the first softened retrace", {{1801, 0x01}}, {}, true, 1801, 363, true},
    // Pressed between a loop frame's test and its wait: the frame is completed.
    {"during a sharp frame", {}, 1499, true, 1500, 62, true},
    {"during a softened frame", {}, 2000, true, 2001, 563, true},
    // The last frame has no test after its wait: act two returns.
    {"with the last retrace", {{2160, 0x01}}, {}, false, 2160, 722, true},
    {"pressed and released before the test",
     {{1500, 0x01}, {1500, 0x81}},
     {},
     false,
     2160,
     722,
     true},
};

TEST(ActTwo, EscEndsTheShowAtTheNextTest) {
    for (const EscCase& c : esc_cases) {
        SCOPED_TRACE(c.name);
        HeadlessPc pc(c.keys);
        std::optional<EscOnPresent> pressing;
        if (c.esc_on_present_from) pressing.emplace(pc, *c.esc_on_present_from);
        Platform& platform = pressing ? static_cast<Platform&>(*pressing) : pc;
        auto show = std::make_unique<Show>(platform);
        const Outcome outcome = play_to_end_of_act_two(*show, pc);

        EXPECT_EQ(outcome.aborted, c.aborts);
        EXPECT_EQ(pc.frames(), c.frames);
        EXPECT_EQ(bits(show->spin.spin_angle), bits(angle_after(c.figures)));
        // The screen keeps the last frame played; nothing more is drawn.
        EXPECT_SURFACE_EQ(pc.screen(), expected_screens().at(c.frames));
        EXPECT_EQ(show->raster.main_surface == Surface{}, c.surface_cleared);
    }
}

}  // namespace
}  // namespace vz
