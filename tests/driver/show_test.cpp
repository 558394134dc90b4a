// SPDX-License-Identifier: GPL-3.0-or-later
// Whole shows on the headless PC: how they end, what they leave on the bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "support/sequence_compare.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

struct ShowRun {
    std::unique_ptr<HeadlessPc> pc;
    Surface last_screen{};  // what the last frame begun showed
};

ShowRun play(std::vector<KeyEvent> keys, bool keep_screen = false) {
    ShowRun run{std::make_unique<HeadlessPc>(std::move(keys)), {}};
    if (keep_screen) {
        run.pc->set_observer([&run](std::uint32_t, const Surface& screen, const HeadlessPc::Dac&) {
            run.last_screen = screen;
        });
    }
    auto show = std::make_unique<Show>(*run.pc);
    demo_main(*show);
    run.pc->set_observer(nullptr);
    return run;
}

void expect_clean_end(const HeadlessPc& pc) {
    EXPECT_EQ(pc.printed(), ".done.");
    EXPECT_EQ(pc.exit_status(), std::optional<std::uint8_t>(0));
    EXPECT_EQ(pc.mode_switches(), (std::vector<std::uint8_t>{0x13, 0x03}));
}

TEST(Show, EscEndsItAtTheNextTestWhileStillTheLatestCode) {
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        std::uint32_t frames;  // 0: the whole show
    };
    const Case cases[] = {
        {"held from before start-up", {{0, 0x01}}, 1},
        {"pressed in act one's first hold", {{10, 0x01}}, 10},
        {"pressed and released between two tests", {{50, 0x01}, {50, 0x81}}, 0},
        {"pressed, then another key", {{50, 0x01}, {50, 0x1E}}, 0},
        {"released later", {{50, 0x01}, {51, 0x81}}, 50},
        // The fade (frames 541-660) has no test: the hold after it sees Esc.
        {"held during act one's fade", {{545, 0x01}}, 661},
        {"pressed inside a bump run", {{2200, 0x01}}, 2200},
        {"pressed inside the melt", {{2840, 0x01}}, 2840},
        {"pressed in act four's hold", {{2900, 0x01}}, 2900},
        // Act four's fade (frames 2961-3060) has no test either: the first
        // greetings frame sees Esc and is not drawn.
        {"held during act four's fade", {{2970, 0x01}}, 3060},
        {"pressed inside a greetings screen", {{4000, 0x01}}, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShowRun run = play(c.keys);
        EXPECT_EQ(run.pc->frames(), c.frames ? c.frames : show_frames);
        expect_clean_end(*run.pc);
    }
}

TEST(Show, OplIsSilencedAtBothEndsAndTheDroneStartsBetween) {
    std::vector<RegisterWrite> silence;  // 0 into registers F5h down to 01h
    for (int i = 0; i < 245; ++i) silence.emplace_back(0xF5 - i, 0);
    for (std::uint32_t esc : {0u, 1u, 10u, 2200u, 2840u, 2970u, 4000u, 99999u}) {
        SCOPED_TRACE(esc);
        const ShowRun run = play({{esc, 0x01}});
        const auto writes = run.pc->register_writes();
        ASSERT_EQ(writes.size(), 245u + 12u + 245u);
        const std::vector<RegisterWrite> start_up(writes.begin(), writes.begin() + 245);
        const std::vector<RegisterWrite> at_shutdown(writes.end() - 245, writes.end());
        EXPECT_SEQUENCE_EQ(start_up, silence);
        EXPECT_SEQUENCE_EQ(at_shutdown, silence);
        EXPECT_EQ(writes[256], RegisterWrite(0xB0, 0x25));
        EXPECT_EQ(run.pc->bus().size(), writes.size() * 21);
    }
}

TEST(Show, PlaysAllFourActsAndEndsWhereTheSpinEnds) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    EXPECT_EQ(pc.frames(), show_frames);
    expect_clean_end(pc);
    // 722 figure frames and 2520 dot-cloud frames, each one float32 step.
    EXPECT_EQ(show->spin.spin_angle, 56.641841888427734f);
    EXPECT_EQ(show->raster.draw_target, &show->raster.field_surface);
    EXPECT_SURFACE_EQ(show->raster.field_surface, Surface{});
    EXPECT_EQ(show->raster.pen, 254);
}

// The greetings fade is a screen-wide blur with no test: Esc held through it
// ends the show on the fade's last picture.
TEST(Show, EscDuringTheGreetingsFadeLeavesItsLastPictureOnScreen) {
    const ShowRun run = play({{2970, 0x01}}, true);
    ASSERT_EQ(run.pc->frames(), 3060u);
    EXPECT_SURFACE_EQ(run.pc->screen(), run.last_screen);
    EXPECT_NE(run.last_screen, Surface{});
}

TEST(Show, FirstFrameShowsTheSoftenedFirstCaptionUnderTheGreyRamp) {
    const ShowRun run = play({{0, 0x01}}, true);
    ASSERT_EQ(run.pc->frames(), 1u);
    const Surface& screen = run.last_screen;
    // "Korvel group" at (30, 10): 12 cells 16 apart, 16 rows high; the blur
    // spreads it by at most a pixel or two around that box.
    int lit = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (screen[y * 320 + x] == 0) continue;
            ++lit;
            EXPECT_TRUE(y >= 9 && y <= 27 && x >= 29 && x <= 30 + 11 * 16 + 9)
                << "stray pixel at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(lit, 100);
}

}  // namespace
}  // namespace vz
