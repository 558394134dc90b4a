// SPDX-License-Identifier: GPL-3.0-or-later
// The window's frame clock on a clock that moves only when the platform reads
// it or sleeps: the pace of many seconds of show, checked in milliseconds.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "driver/clock.h"
#include "platform/sdl/frame_clock.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/vga_timeline.h"

namespace vz {
namespace {

using std::chrono::microseconds;

// Each reading takes `per_read` (the time a poll costs); a sleep ends `late`
// after the time asked for, as a busy system's wake-ups do.
class FakeClock final : public FrameClock {
public:
    Nanos per_read = microseconds(2);
    Nanos late{0};
    Nanos time = microseconds(1'000'000);
    // A frame clock that never sees a retrace would wait for ever: it fails
    // the test instead once this much time has passed.
    Nanos limit = std::chrono::seconds(60);
    int reads = 0;
    int sleeps = 0;

    Nanos now() override {
        ++reads;
        time += per_read;
        if (time > limit) throw std::runtime_error("no retrace seen in a minute of show");
        return time;
    }
    void sleep_until(Nanos when) override {
        ++sleeps;
        if (when + late > time) time = when + late;
    }
};

class FrameClockOnAFakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    void TearDown() override {
        platform_.reset();
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_RENDER_DRIVER",
                                 "SDL_FRAMEBUFFER_ACCELERATION"})
            unsetenv(name);
    }
    // The mode switch, and the time it happened at.
    Nanos start() {
        platform_ = std::make_unique<SdlPlatform>(WindowSettings{}, clock_);
        const Nanos before = clock_.time;
        platform_->set_video_mode(0x13);
        return before;
    }

    FakeClock clock_;
    std::unique_ptr<SdlPlatform> platform_;
};

TEST_F(FrameClockOnAFakeClock, EachWaitEndsAsTheNextFrameBeginsAndSleepsOnTheWay) {
    struct Case {
        const char* name;
        Nanos per_read;
        Nanos late;
    };
    const Case cases[] = {
        {"prompt wake-ups", microseconds(2), Nanos{0}},
        {"wake-ups just past the retrace's end", microseconds(2), microseconds(400)},
        {"slow polls", microseconds(40), Nanos{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_ = FakeClock{};
        clock_.per_read = c.per_read;
        clock_.late = c.late;
        // The platform sleeps until 250 us before a retrace and polls the rest.
        const Nanos wake_late = std::max(Nanos{0}, c.late - microseconds(250));
        const Nanos origin = start();
        constexpr int frames = 700;  // ten seconds of show
        for (int frame = 1; frame <= frames; ++frame) {
            const int sleeps_before = clock_.sleeps;
            wait_retrace(*platform_);
            const Nanos at = clock_.time - origin;
            ASSERT_EQ(platform_->frames_shown(), frame) << "at " << at.count() << " ns";
            // The wait ends at the frame's start, no later than a late
            // wake-up and a poll allow: a frame is never skipped or doubled.
            ASSERT_GE(at, frame_start(frame)) << "frame " << frame;
            ASSERT_LE(at, frame_start(frame) + wake_late + 4 * c.per_read) << "frame " << frame;
            ASSERT_GE(clock_.sleeps - sleeps_before, 1)
                << "frame " << frame << ": spun, never slept";
        }
        EXPECT_LT(clock_.reads, frames * 400) << "polls spin only the last 250 us";
        platform_.reset();
    }
}

TEST_F(FrameClockOnAFakeClock, NotesGoAwayOnTheClockTheyWereShownBy) {
    start();
    platform_->announce("settings: line 1: 'x' is not a setting; skipped");
    const auto frames_for = [](Nanos time) { return int(time / frame_start(1)) + 1; };
    for (int i = 0; i < frames_for(SdlPlatform::announce_time) - 2; ++i) wait_retrace(*platform_);
    EXPECT_NE(platform_->note(), "") << "still up before its time";
    for (int i = 0; i < 4; ++i) wait_retrace(*platform_);
    EXPECT_EQ(platform_->note(), "") << "gone after it";
}

}  // namespace
}  // namespace vz
