// The platform's keyboard and ways out, fed with SDL events. SDL's offscreen
// video driver, asked for by name, needs no display.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <memory>
#include <vector>

#include "driver/clock.h"

namespace vz {
namespace {

class OffscreenPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Software drawing: no GL driver is loaded, none unloaded with leaks.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        platform_ = std::make_unique<SdlPlatform>();
        platform_->set_video_mode(0x13);
    }
    void TearDown() override {
        platform_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    }

    static SDL_Event key(SDL_Scancode code, bool pressed, bool repeat = false) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = code;
        return event;
    }
    static SDL_Event close_window() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        return event;
    }
    // The events arrive during one frame; the show looks after the next retrace.
    std::uint8_t after_frame(const std::vector<SDL_Event>& events) {
        for (SDL_Event event : events) SDL_PushEvent(&event);
        wait_retrace(*platform_);
        return platform_->read_scan_code();
    }

    std::unique_ptr<SdlPlatform> platform_;
};

TEST_F(OffscreenPlatform, LatestScanCodeFollowsTheKeys) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::uint8_t latest;
    };
    const Case cases[] = {
        {"nothing yet", {}, 0x00},
        {"Esc pressed", {key(SDL_SCANCODE_ESCAPE, true)}, 0x01},
        {"no new event: still Esc", {}, 0x01},
        {"Esc auto-repeats", {key(SDL_SCANCODE_ESCAPE, true, true)}, 0x01},
        {"Esc released", {key(SDL_SCANCODE_ESCAPE, false)}, 0x81},
        {"Esc pressed and released in one frame",
         {key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_ESCAPE, false)},
         0x81},
        {"Esc, then another key", {key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_A, true)}, 0x1E},
        {"an extended key", {key(SDL_SCANCODE_RIGHT, true)}, 0x4D},
        {"a key a PC lacks changes nothing", {key(SDL_SCANCODE_F13, true)}, 0x4D},
        {"F11 reaches the show too", {key(SDL_SCANCODE_F11, true), key(SDL_SCANCODE_F11, false)}, 0xD7},
    };
    for (const Case& c : cases) EXPECT_EQ(after_frame(c.events), c.latest) << c.name;
}

TEST_F(OffscreenPlatform, ClosingTheWindowIsEscForGood) {
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, true), close_window()}), 0x01);
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, false), key(SDL_SCANCODE_B, true)}), 0x01)
        << "a key after the close must not take the way out back";
}

TEST_F(OffscreenPlatform, SignalsAreEsc) {
    for (int signal : {SIGINT, SIGTERM}) {
        TearDown();
        SetUp();
        EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, true)}), 0x1E);
        std::raise(signal);  // caught: the test goes on
        EXPECT_EQ(platform_->read_scan_code(), 0x01) << "signal " << signal;
    }
}

TEST_F(OffscreenPlatform, PrintTextStopsAtTheDollarAndExitRecordsTheStatus) {
    testing::internal::CaptureStdout();
    platform_->print_text(".done.$ not this");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".done.");
    platform_->exit_program(0);
    EXPECT_EQ(platform_->exit_status(), 0);
}

}  // namespace
}  // namespace vz
