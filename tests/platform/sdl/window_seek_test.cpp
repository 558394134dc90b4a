// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking in the window, on SDL's offscreen driver and a clock that moves only
// when read or slept, so that a show full of seeks plays in a few seconds:
// after every seek the window shows exactly the recorder's frames from the
// frame sought, paused or not.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <xxhash.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "platform/headless.h"
#include "platform/sdl/frame_clock.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/vga_timing.h"
#include "seek/when.h"
#include "window_seeks.h"

namespace vz {
namespace {

using std::chrono::microseconds;

// The picture and the palette are hashed apart so that a mismatch can be laid to one of them.
struct FrameHash {
    std::uint64_t screen = 0, dac = 0;
    friend bool operator==(const FrameHash&, const FrameHash&) = default;
};

FrameHash hash(const Surface& screen, const Dac& dac) {
    return {XXH64(screen.data(), screen.size(), 0), XXH64(dac.data(), dac.size(), 0)};
}

// The recorder's frames: the show played whole on the headless PC.
const std::vector<FrameHash>& whole_show() {
    // Built once, at the first call, and shared by the tests of this process, which spares playing
    // the whole show again for each. Frame n is entry n - 1.
    static const std::vector<FrameHash> frames = [] {
        // Declared before pc, so that it outlives the observer, which holds a reference to it.
        std::vector<FrameHash> seen;
        HeadlessPc pc;
        pc.set_observer([&seen](std::uint32_t, const Surface& screen, const Dac& dac) {
            seen.push_back(hash(screen, dac));
        });
        std::unique_ptr<Show> show(new Show{pc});
        demo_main(*show);
        return seen;
    }();
    return frames;
}

// Moves a little at every reading, and at once to the end of a sleep; calls
// `on_read` at every reading, where the test looks at the window and presses keys.
class TestClock final : public FrameClock {
public:
    // Runs inside now(), so it must not read the clock itself: that would recurse without end.
    std::function<void()> on_read;
    Nanos time = microseconds(1'000'000);

    Nanos now() override {
        // Each reading moves the time, so a loop that waits by reading the clock over and over
        // still comes to its end.
        time += microseconds(2);
        if (on_read) on_read();
        return time;
    }
    void sleep_until(Nanos when) override {
        if (when > time) time = when;
    }
};

SDL_Event key(SDL_Scancode code, bool pressed, bool repeat = false, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    return event;
}

std::vector<SDL_Event> tap(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    return {key(code, true, false, mod), key(code, false, false, mod)};
}

// A key held down: its press and `repeats` auto-repeats, all in one frame.
std::vector<SDL_Event> held(SDL_Scancode code, int repeats) {
    // An auto-repeat is a further press with `repeat` set and no release before it. `repeats`
    // comes on top of the first press: 2 repeats make three seeks, 3 make four.
    std::vector<SDL_Event> events{key(code, true)};
    for (int i = 0; i < repeats; ++i) events.push_back(key(code, true, true));
    events.push_back(key(code, false));
    return events;
}

class WindowSeeking : public ::testing::Test {
protected:
    // SDL reads these when it is initialised, so they must be set before a test makes its
    // SdlPlatform; the platform is a local of the test and is gone before TearDown unsets them.
    // With them no display or sound card is needed.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    void TearDown() override {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "SDL_RENDER_DRIVER",
                                 "SDL_FRAMEBUFFER_ACCELERATION"})
            unsetenv(name);
    }
};

// Where a seek's show comes from.
enum class Path {
    from_frame_one,      // played unseen from frame 1, every time
    parked_as_it_comes,  // parked from the first seek on, seeks meanwhile
    parked_beforehand,   // every show parked before the first seek
};

// Gives the suffix of the test's name. GoogleTest allows letters, digits and underscores there and
// wants each name unique.
std::string path_name(const ::testing::TestParamInfo<Path>& info) {
    switch (info.param) {
        case Path::from_frame_one:
            return "FromFrameOne";
        case Path::parked_as_it_comes:
            return "ParkedAsItComes";
        case Path::parked_beforehand:
            return "ParkedBeforehand";
    }
    return "";
}

class WindowSeekPaths : public WindowSeeking, public ::testing::WithParamInterface<Path> {
protected:
    // The static type of `seeks` picks the overload of play_with_seeks, and with it how a seek
    // gets its show. The cast to SeekHandler picks the one without parking, which parked_plays()
    // at 0 confirms below. For the shows parked beforehand, wait_until_built blocks until
    // park_shows has its work done; the case then falls through, since the call that plays the
    // show is the same as with parking on the go.
    void play(SdlPlatform& platform, window::WindowSeeks& seeks, std::uint32_t first) {
        switch (GetParam()) {
            case Path::from_frame_one:
                window::play_with_seeks(platform, static_cast<SeekHandler&>(seeks), first);
                break;
            case Path::parked_beforehand:
                seeks.park_shows(platform.system_font());
                seeks.wait_until_built();
                [[fallthrough]];
            case Path::parked_as_it_comes:
                window::play_with_seeks(platform, seeks, first);
                break;
        }
        if (GetParam() == Path::from_frame_one) {
            EXPECT_EQ(seeks.parked_plays(), 0);
        }
        // Nothing goes on being parked once the show has ended.
        EXPECT_EQ(seeks.parking().parked(), 0u);
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, WindowSeekPaths,
                         ::testing::Values(Path::from_frame_one, Path::parked_as_it_comes,
                                           Path::parked_beforehand),
                         path_name);

TEST_P(WindowSeekPaths, EverySeekShowsTheRecordersFramesFromItsFrameOn) {
    struct Step {
        const char* name;
        std::int64_t at;  // pressed as this frame is on screen; 0: once the step before is
        std::vector<SDL_Event> keys;
        std::uint32_t shown;  // the frame on screen next
        bool paused = false;
        bool seeks = true;  // the note and the timeline tell of the frame
    };
    // 5 s are 350 frames and 1 s is 70: from 100 the right arrow leads to 450, and held with two
    // repeats from 60 it leads to 60 + 3 * 350 = 1110. The acts begin at 1, 921, 2161 and 2861,
    // and PgUp goes to the act before, not to the start of the current one. A seek stays inside
    // the show: 5400 + 350 is past the end and gives 5580. Each `at` must lie ahead of where the
    // step before leaves the show, or it is never reached.
    const Step steps[] = {
        {"-> 5 s on", 100, tap(SDL_SCANCODE_RIGHT), 450},
        {"<- 5 s back", 500, tap(SDL_SCANCODE_LEFT), 150},
        {"Shift+-> 1 s on", 200, tap(SDL_SCANCODE_RIGHT, KMOD_LSHIFT), 270},
        {"Shift+<- 1 s back", 300, tap(SDL_SCANCODE_LEFT, KMOD_RSHIFT), 230},
        {"PgDn in act one: act two", 400, tap(SDL_SCANCODE_PAGEDOWN), 921},
        {"PgDn in act two: act three", 950, tap(SDL_SCANCODE_PAGEDOWN), 2161},
        {"PgUp in act three: act two", 2200, tap(SDL_SCANCODE_PAGEUP), 921},
        {"PgUp in act two: act one", 930, tap(SDL_SCANCODE_PAGEUP), 1},
        {"-> held: three seeks in a frame add up", 60, held(SDL_SCANCODE_RIGHT, 2), 1110},
        {"Space pauses", 1200, tap(SDL_SCANCODE_SPACE), 1201, true, false},
        {"<- while paused stays paused", 0, tap(SDL_SCANCODE_LEFT), 851, true},
        {"',' one frame back", 0, tap(SDL_SCANCODE_COMMA), 850, true},
        {"',' held", 0, held(SDL_SCANCODE_COMMA, 3), 846, true},
        {"'.' one frame on", 0, tap(SDL_SCANCODE_PERIOD), 847, true, false},
        {"PgDn while paused", 0, tap(SDL_SCANCODE_PAGEDOWN), 921, true},
        {"Space plays on from there", 0, tap(SDL_SCANCODE_SPACE), 922, false, false},
        {"',' while playing is only a key", 940, tap(SDL_SCANCODE_COMMA), 941, false, false},
        {"Home", 1000, tap(SDL_SCANCODE_HOME), 1},
        {"PgDn three times in a frame: act four", 50,
         [] {
             // Six events pushed at once: the second and third PgDn must count from the act
             // already asked for, 921 and then 2161, and not from frame 50, which is still on
             // screen.
             std::vector<SDL_Event> keys;
             for (int i = 0; i < 3; ++i)
                 for (const SDL_Event& e : tap(SDL_SCANCODE_PAGEDOWN)) keys.push_back(e);
             return keys;
         }(),
         2861},
        {"PgDn in act four goes nowhere", 2870, tap(SDL_SCANCODE_PAGEDOWN), 2871, false, false},
        // Where the shows are parked (ShowParking::checkpoint): on one of
        // them, either side of one, and into the melt from one before it.
        {"<- to one before a parked show's frame", 3140, tap(SDL_SCANCODE_LEFT), 2790},
        {"-> onto a parked show's frame", 2906, tap(SDL_SCANCODE_RIGHT), 3256},
        {"-> one after another's", 3372, tap(SDL_SCANCODE_RIGHT), 3722},
        {"PgUp in act four: act three", 3800, tap(SDL_SCANCODE_PAGEUP), 2161},
        {"-> into the melt", 2490, tap(SDL_SCANCODE_RIGHT), 2840},
        {"-> past the end: the last frame", 5400, tap(SDL_SCANCODE_RIGHT), show_frames},
    };

    TestClock clock;
    WindowSettings settings;
    settings.window = Size{320, 240};  // small: the test is about frames, not scaling
    SdlPlatform platform(settings, clock);
    window::WindowSeeks seeks;

    std::size_t next = 0;   // the step to press next
    bool awaiting = false;  // steps[next - 1]'s frame not yet shown
    std::int64_t on_screen = 0;
    std::vector<std::string> problems;
    int frames_seen = 0;
    bool mismatched = false;
    // Works in this order at every clock reading: a frame newly on screen is checked against the
    // recorder and, if a step is waiting, against that step; then the next step's keys are pressed
    // if its frame has come. So a step with `at` 0 is pressed in the same reading in which the
    // step before was checked. A new frame is known by its number, so a step must change the
    // number on screen, or it would go on waiting.
    clock.on_read = [&] {
        const std::int64_t frame = platform.frame_on_screen();
        if (frame != on_screen && frame > 0) {
            on_screen = frame;
            ++frames_seen;
            const FrameHash got = hash(platform.shown_picture(), platform.shown_palette());
            // The first mismatch says where; the frames after it would only repeat it.
            if (!mismatched && got != whole_show()[frame - 1]) {
                mismatched = true;
                problems.push_back(
                    "frame " + std::to_string(frame) + ": not the recorder's " +
                    (got.screen != whole_show()[frame - 1].screen ? "screen" : "palette"));
            }
            if (awaiting) {
                const Step& step = steps[next - 1];
                awaiting = false;
                if (frame != step.shown)
                    problems.push_back(std::string(step.name) + ": frame " + std::to_string(frame) +
                                       " shown, want " + std::to_string(step.shown));
                if (platform.paused() != step.paused)
                    problems.push_back(std::string(step.name) + ": paused " +
                                       std::to_string(platform.paused()));
                if (step.seeks && platform.note() != window::moment_note(step.shown))
                    problems.push_back(std::string(step.name) + ": note '" + platform.note() + "'");
                if (step.seeks && platform.timeline_bar().frame != step.shown)
                    problems.push_back(std::string(step.name) + ": the timeline shows frame " +
                                       std::to_string(platform.timeline_bar().frame));
            }
        }
        if (!awaiting && next < std::size(steps) &&
            (steps[next].at == 0 || steps[next].at == on_screen)) {
            for (SDL_Event event : steps[next].keys) SDL_PushEvent(&event);
            ++next;
            awaiting = true;
        }
    };
    play(platform, seeks, 1);
    // The lambda refers to locals declared after platform, which are destroyed before it. Cleared
    // here, it can no longer be called while the platform is being torn down.
    clock.on_read = nullptr;
    if (GetParam() == Path::parked_beforehand) {
        EXPECT_GT(seeks.parked_plays(), 0);
    }

    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    // A step whose frame was never reached or never shown adds no problem of its own. This check
    // and the next catch it, and `next` says where the run got stuck.
    EXPECT_EQ(next, std::size(steps)) << "the show ended before step " << next;
    EXPECT_FALSE(awaiting) << "the last step's frame was never shown";
    EXPECT_EQ(on_screen, show_frames);
    EXPECT_EQ(platform.exit_status(), 0);
    EXPECT_GT(frames_seen, 500);
}

TEST_P(WindowSeekPaths, TheStartMomentIsTheFirstFrameShown) {
    for (const std::uint32_t start : {2u, 2861u, show_frames}) {
        SCOPED_TRACE(start);
        TestClock clock;
        WindowSettings settings;
        settings.window = Size{320, 240};
        SdlPlatform platform(settings, clock);
        window::WindowSeeks seeks;
        std::vector<std::int64_t> shown;
        clock.on_read = [&] {
            if (shown.size() < 3 && platform.frame_on_screen() > 0 &&
                (shown.empty() || shown.back() != platform.frame_on_screen())) {
                shown.push_back(platform.frame_on_screen());
                EXPECT_EQ(hash(platform.shown_picture(), platform.shown_palette()),
                          whole_show()[shown.back() - 1])
                    << "frame " << shown.back();
            }
        };
        play(platform, seeks, start);
        clock.on_read = nullptr;
        if (GetParam() == Path::parked_beforehand) {
            // A start before checkpoint(0) has no parked show to go on from and is played from
            // frame 1, hence 0 parked plays; from there on the start itself takes one.
            EXPECT_EQ(seeks.parked_plays(), start >= seek::ShowParking::checkpoint(0) ? 1 : 0);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), start);
        for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1);
    }
}

TEST_P(WindowSeekPaths, EscAfterASeekEndsTheShowThere) {
    TestClock clock;
    WindowSettings settings;
    settings.window = Size{320, 240};
    SdlPlatform platform(settings, clock);
    window::WindowSeeks seeks;
    std::int64_t last = 0;
    bool sought = false, escaped = false;
    clock.on_read = [&] {
        const std::int64_t frame = platform.frame_on_screen();
        if (frame <= 0 || frame == last) return;
        last = frame;
        // PgDn at 600 leads to 921, so frame 1000 comes from the show that the seek started, not
        // from the one begun at frame 1. It is that later show Esc has to end.
        if (!sought && frame == 600) {
            for (SDL_Event event : tap(SDL_SCANCODE_PAGEDOWN)) SDL_PushEvent(&event);
            sought = true;
        } else if (sought && !escaped && frame == 1000) {
            for (SDL_Event event : tap(SDL_SCANCODE_ESCAPE)) SDL_PushEvent(&event);
            escaped = true;
        }
    };
    play(platform, seeks, 1);
    clock.on_read = nullptr;
    ASSERT_TRUE(escaped) << "the seek to act two never showed frame 1000";
    // Esc was pressed at frame 1000; up to two more frames may appear before it takes effect.
    EXPECT_LE(last, 1002) << "the show went on after Esc";
    EXPECT_EQ(platform.exit_status(), 0);
}

TEST(WindowSeekSound, TheChipSetForAFrameSoundsAsTheUninterruptedShowFromThere) {
    // The uninterrupted drone from frame 1, one chip played through.
    constexpr std::uint32_t last = 3000;
    const seek::DroneTimeline reference(seek::show_writes());
    FmChip whole;
    reference.seek(whole, 1);
    // Room for the samples through frame 3002. The comparison from frame 3000 takes two frames'
    // worth, to about the end of frame 3001; the further frame leaves a margin for rounding, as a
    // frame need not last a whole number of samples.
    std::vector<float> want(vga::samples_through(last + 2, FmChip::rate_hz));
    reference.forward(whole, 1, last + 3, want.data());

    window::WindowSeeks seeks;
    seeks.wait_until_built();
    auto state = std::make_unique<FmChip::State>();
    // Where the states lie, either side of one, and far on.
    for (const std::uint32_t frame : {1u, 2u, 25u, 26u, 27u, 921u, 2861u, last}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(seeks.drone_ready(frame));
        seeks.drone_at(frame, *state);
        FmChip chip;  // another chip than the one the state was made in
        chip.restore(*state);
        std::vector<float> got(vga::samples_through(2, FmChip::rate_hz));
        chip.render(got);
        // The number of samples in the frames before this one, which is where its sound starts in
        // `want`. For frame 1 that is none.
        const std::uint64_t first = vga::samples_through(frame - 1, FmChip::rate_hz);
        // The samples must be exactly equal, with no tolerance: a chip restored from the state has
        // to go on just as the one that played from frame 1. ASSERT_EQ stops at the first sample
        // that differs.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[first + i]) << "sample " << i << " of frame " << frame;
    }
}

TEST(WindowSeekNotes, TellTheTimeTheFrameAndTheAct) {
    // The time is rounded up to the hundredth: 4380 frames take 62.494 s, shown as 62.50. Given
    // back as a start, 62.50 s is 4380.4 frames gone by and leads to frame 4381 again, while 62.49
    // would lead to 4380.
    EXPECT_EQ(window::moment_note(4381), "1:02.50 \xFA frame 4381 \xFA act four");
    EXPECT_EQ(window::moment_note(1), "0:00.00 \xFA frame 1 \xFA act one");
    EXPECT_EQ(window::moment_note(921), "0:13.13 \xFA frame 921 \xFA act two");
}

}  // namespace
}  // namespace vz
