// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's keyboard and ways out, fed with SDL events. SDL's offscreen
// video driver, asked for by name, needs no display.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/clock.h"
#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/sdl/scan_codes.h"
#include "platform/sdl/window_keys.h"

namespace vz {
namespace {

// Drives a real SdlPlatform through SDL's own event queue, with no display, sound device or GL
// needed. A test builds events with key(), tap() and close_window(), pushes them, lets
// wait_retrace() end a frame in which the platform takes them up, and then reads back the scan
// code and the state of the window. Each test gets a fresh platform, but the rows of a table
// inside one test share it, so a row starts from the state the row before left behind. The last
// tests cover the ways out: signals, the closed window, and the text and status at the end.
class OffscreenPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its drivers when it is initialised, so these variables have to be set before
        // the platform is constructed below. The final 1 overwrites a value the caller's
        // environment may hold.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Software drawing: no GL driver is loaded, none unloaded with leaks.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        platform_ = std::make_unique<SdlPlatform>();
        platform_->set_video_mode(0x13);
    }
    void TearDown() override {
        // The platform goes first, so that SDL shuts down while the variables it was started under
        // are still set.
        platform_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    }

    // An auto-repeat is a further SDL_KEYDOWN with `repeat` set and no release in between. A held
    // key is therefore one plain press, some repeats and one release, and the tables below spell
    // it that way.
    static SDL_Event key(SDL_Scancode code, bool pressed, bool repeat = false,
                         Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        event.key.keysym.mod = mod;
        return event;
    }
    // A press and its release.
    static std::vector<SDL_Event> tap(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        // The modifier is put on both events, because the platform gets it from the event itself
        // and no modifier key is pressed in these tests.
        return {key(code, true, false, mod), key(code, false, false, mod)};
    }
    // A window's close button arrives as a window event. No SDL_QUIT is pushed along with it, so
    // the platform has to act on this event by itself.
    static SDL_Event close_window() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        return event;
    }
    // The events arrive during one frame; the show looks after the next retrace.
    std::uint8_t after_frame(const std::vector<SDL_Event>& events) {
        // SDL_PushEvent takes a non-const pointer, hence the copy in the loop. SDL copies the
        // event into its queue, so the loop variable need not live on.
        for (SDL_Event event : events) SDL_PushEvent(&event);
        wait_retrace(*platform_);
        // The read is part of the sequence under test: once an Esc press has been read, the
        // release waiting behind it comes next. A second call here would shift the rows that
        // follow.
        return platform_->read_scan_code();
    }

    // Owned by the fixture and rebuilt by SetUp(). SignalsAreEsc replaces it in mid-test by
    // calling TearDown() and SetUp() itself.
    std::unique_ptr<SdlPlatform> platform_;
};

// A release reads as the press's code with bit 7 set, so Esc gives 0x01 and then 0x81. A key
// without a PC scan code must leave the latest value standing.
TEST_F(OffscreenPlatform, LatestScanCodeFollowsTheKeys) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::uint8_t latest;
    };
    // The rows are one running session and cannot be reordered. Esc's press is held until it has
    // been read, so a tap in one frame reads 0x01 and the next empty row 0x81. F11 gets no such
    // hold: its tap reads as the release at once, 0x57 | 0x80 = 0xD7.
    const Case cases[] = {
        {"nothing yet", {}, 0x00},
        {"Esc pressed", {key(SDL_SCANCODE_ESCAPE, true)}, 0x01},
        {"no new event: still Esc", {}, 0x01},
        {"Esc auto-repeats", {key(SDL_SCANCODE_ESCAPE, true, true)}, 0x01},
        {"Esc released", {key(SDL_SCANCODE_ESCAPE, false)}, 0x81},
        {"Esc pressed and released in one frame: the press is read first",
         {key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_ESCAPE, false)},
         0x01},
        {"then the release", {}, 0x81},
        {"Esc, then another key: Esc first",
         {key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_A, true)},
         0x01},
        {"then the other key", {}, 0x1E},
        {"an extended key", {key(SDL_SCANCODE_RIGHT, true)}, 0x4D},
        {"a key a PC lacks changes nothing", {key(SDL_SCANCODE_F13, true)}, 0x4D},
        {"F11 reaches the show too",
         {key(SDL_SCANCODE_F11, true), key(SDL_SCANCODE_F11, false)},
         0xD7},
    };
    for (const Case& c : cases) EXPECT_EQ(after_frame(c.events), c.latest) << c.name;
}

// The window acts on its own keys without swallowing them, so each row checks both the changed
// state and the scan code the show reads.
TEST_F(OffscreenPlatform, TheWindowsOwnKeysChangeItsStateAndStillReachTheShow) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool paused;
        bool muted;
        int volume;
        const char* note;  // the start of the note over the picture
        std::uint8_t latest;
    };
    // State carries over from row to row. The held minus is one press and two repeats, three steps
    // of 10, so 90 becomes 60, and with no release the code stays 0x0C. Volume keys act on
    // repeats, while M toggles once however long it is held. Changing the volume while muted
    // leaves the sound muted.
    const Case cases[] = {
        {"M mutes", tap(SDL_SCANCODE_M), false, true, 100, "muted", 0xB2},
        {"M again", tap(SDL_SCANCODE_M), false, false, 100, "sound on", 0xB2},
        {"- steps down", tap(SDL_SCANCODE_MINUS), false, false, 90, "volume 90%", 0x8C},
        {"held, it repeats",
         {key(SDL_SCANCODE_MINUS, true), key(SDL_SCANCODE_MINUS, true, true),
          key(SDL_SCANCODE_MINUS, true, true)},
         false,
         false,
         60,
         "volume 60%",
         0x0C},
        {"keypad +", tap(SDL_SCANCODE_KP_PLUS), false, false, 70, "volume 70%", 0xCE},
        {"+ (the = key)", tap(SDL_SCANCODE_EQUALS, KMOD_SHIFT), false, false, 80, "volume 80%",
         0x8D},
        {"a repeated M does nothing more",
         {key(SDL_SCANCODE_M, true), key(SDL_SCANCODE_M, true, true), key(SDL_SCANCODE_M, false)},
         false,
         true,
         80,
         "muted",
         0xB2},
        {"volume while muted", tap(SDL_SCANCODE_EQUALS), false, true, 90, "volume 90%, muted",
         0x8D},
        {"Space pauses", tap(SDL_SCANCODE_SPACE), true, true, 90, "paused at frame", 0xB9},
        {"Space resumes", tap(SDL_SCANCODE_SPACE), false, true, 90, "playing", 0xB9},
        {"P pauses", tap(SDL_SCANCODE_P), true, true, 90, "paused at frame", 0x99},
    };
    int frames_before = 0;
    for (const Case& c : cases) {
        // Overwritten for each row, so after the loop it holds the count from before the last row,
        // the one that pauses.
        frames_before = int(platform_->frames_shown());
        // After "Space pauses" the next frame would block, but after_frame() pushes its events
        // before it waits, so the Space that resumes is already in the queue.
        EXPECT_EQ(after_frame(c.events), c.latest) << c.name;
        EXPECT_EQ(platform_->paused(), c.paused) << c.name;
        EXPECT_EQ(platform_->muted(), c.muted) << c.name;
        EXPECT_EQ(platform_->volume(), c.volume) << c.name;
        // rfind with position 0 can match only at the very start, so this asks whether the note
        // begins with the text. The paused note goes on with a frame number.
        EXPECT_EQ(platform_->note().rfind(c.note, 0), 0u) << c.name << ": " << platform_->note();
    }
    // The frame in which P arrives is still shown and its wait returns; the pause holds the frame
    // after it.
    EXPECT_EQ(platform_->frames_shown(), frames_before + 1);

    // Paused, the show's frame does not end until Pause comes again, 0.5 s later.
    std::thread resume([] {
        // This thread blocks in wait_retrace() while paused, so the key has to come from another
        // one. SDL's event queue may be pushed to from any thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (SDL_Event event : tap(SDL_SCANCODE_PAUSE)) SDL_PushEvent(&event);
    });
    // Taken after the thread has started, whose sleep may already be running. The lower bound
    // below is thus 450 ms, not the full 500.
    const auto before = std::chrono::steady_clock::now();
    const std::int64_t paused_at = platform_->frames_shown();
    wait_retrace(*platform_);
    // Joined before the checks: destroying a std::thread that is still joinable ends the process.
    resume.join();
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(450));
    // Half a second is about 35 frames at 70 a second. The frame clock must start afresh on
    // resuming and not make up for the time spent paused.
    EXPECT_EQ(platform_->frames_shown(), paused_at + 1) << "one frame, not a burst of 35";
    EXPECT_FALSE(platform_->paused());
    EXPECT_EQ(platform_->note(), "playing");
}

TEST_F(OffscreenPlatform, AnEscTapIsHeldUntilTheShowHasReadIt) {
    // A tap of no length, then frames in which the show does not look (as
    // where it plays a stretch with no Esc test).
    for (SDL_Event event : tap(SDL_SCANCODE_ESCAPE)) SDL_PushEvent(&event);
    // About 1.4 seconds of frames with no call to read_scan_code(). Only a read, not the passing
    // of frames, may let the press go.
    for (int frame = 0; frame < 100; ++frame) wait_retrace(*platform_);
    EXPECT_EQ(platform_->read_scan_code(), 0x01) << "the press, however late the show looks";
    // No retrace lies between these two reads, so it is the first read itself that moves on to the
    // release.
    EXPECT_EQ(platform_->read_scan_code(), 0x81) << "read once, the release follows";
    EXPECT_EQ(after_frame({}), 0x81);
    // Held down, Esc reads as pressed for as long as it is down.
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_ESCAPE, true)}), 0x01);
    // The press has been read by now, but no release is queued behind it, so the value stays 0x01
    // until the key comes up.
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_ESCAPE, true, true)}), 0x01);
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_ESCAPE, false)}), 0x81);
}

TEST_F(OffscreenPlatform, F1AndHListTheKeysUntilTheNextKey) {
    // The returned scan code does not matter here; the call is made for the note the key puts up.
    after_frame(tap(SDL_SCANCODE_F1));
    EXPECT_EQ(platform_->note(), window_keys_help());
    for (const char* key_name : {"Space", "F12", "F1", "H", "Esc"})
        EXPECT_NE(platform_->note().find(key_name), std::string::npos) << key_name;
    // The tap above already sent F1's release. This repeat stands for a key still held, which must
    // not close the list it has just opened.
    after_frame({key(SDL_SCANCODE_F1, true, true)});
    EXPECT_EQ(platform_->note(), window_keys_help()) << "a repeat is not the next key";
    // The key that takes the list away does nothing else.
    after_frame(tap(SDL_SCANCODE_M));
    // M closed the list, so its usual work is skipped: no "muted" note, and the sound stays on.
    EXPECT_EQ(platform_->note(), "");
    EXPECT_FALSE(platform_->muted());
    after_frame(tap(SDL_SCANCODE_H));
    EXPECT_EQ(platform_->note(), window_keys_help());
    // The first M only closes the list that H opened; the second one mutes. One toggle in two taps
    // leaves the sound muted.
    after_frame(tap(SDL_SCANCODE_M));
    after_frame(tap(SDL_SCANCODE_M));
    EXPECT_TRUE(platform_->muted());
    EXPECT_EQ(platform_->note(), "muted");
    // Esc ends the show, list or not.
    after_frame(tap(SDL_SCANCODE_F1));
    // Esc is the exception to the rule above: it takes the list away and its press still reaches
    // the show in the same frame.
    EXPECT_EQ(after_frame(tap(SDL_SCANCODE_ESCAPE)), 0x01);
    EXPECT_EQ(platform_->note(), "");
}

// Announcements are joined by a line break, and an empty one adds no blank line. The next key's
// note replaces the whole stack.
TEST_F(OffscreenPlatform, NotesAboutTheStartStandTogether) {
    platform_->announce("settings: line 2: --scaling: 'wide'; skipped");
    platform_->announce("");
    platform_->announce("sound device 'x' not found: the default plays");
    EXPECT_EQ(platform_->note(),
              "settings: line 2: --scaling: 'wide'; skipped\n"
              "sound device 'x' not found: the default plays");
    after_frame(tap(SDL_SCANCODE_M));
    EXPECT_EQ(platform_->note(), "muted") << "a key's note takes their place";
}

TEST_F(OffscreenPlatform, TheFmStatusReadsAsAnIdleOpl2LikeTheOtherMachines) {
    HeadlessPc headless;
    struct Case {
        const char* machine;
        // A reference, so that the window's platform and the headless PC go through the same
        // interface. Both outlive the table.
        Platform& pc;
    };
    const Case cases[] = {{"the window", *platform_}, {"the headless PC", headless}};
    for (const Case& c : cases) {
        // The drone's writes read the status after each write, and none of it
        // may depend on which machine answers.
        const std::uint8_t status = c.pc.fm_status();
        // The top three bits hold the chip's interrupt and timer flags. This check and the next
        // say which property broke; the comparison after them then demands the exact byte.
        EXPECT_EQ(status & 0xE0, 0) << c.machine << ": no timer has run out";
        EXPECT_EQ(status & 0x06, 0x06) << c.machine << ": an OPL2, not an OPL3";
        EXPECT_EQ(status, opl2_idle_status) << c.machine;
    }
}

// The frames of a whole show on the headless PC with `keys`, as one hash each.
std::vector<std::uint64_t> show_frames(std::vector<KeyEvent> keys) {
    // Filled by the observer during demo_main(), one entry for each call. The keys are moved into
    // the PC, so the caller's vector is untouched when it passes a copy.
    std::vector<std::uint64_t> frames;
    HeadlessPc pc(std::move(keys));
    pc.set_observer([&](std::uint32_t, const Surface& screen, const Dac& dac) {
        // data.size() is used as a byte count, which holds as long as the elements of the screen
        // and the DAC are one byte each.
        const auto bytes = [](const auto& data) {
            return std::hash<std::string_view>{}(
                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        };
        // Both hashes count, so a palette fade over an unchanged screen still changes the frame.
        // The factor 31 keeps the two from trading places unnoticed.
        frames.push_back(bytes(screen) * 31 + bytes(dac));
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    return frames;
}

TEST(WindowKeys, NoneButEscChangesTheShow) {
    // Every key the window answers itself also reaches the show: pressed and
    // released all through it, they must leave every frame as it was.
    std::vector<KeyEvent> keys;
    // Frames are given out in pairs: a press in frame n, its release in n + 1, the next key's
    // press in n + 2. No two keys are down at once.
    std::uint32_t frame = 1;
    // The limit is tested between rounds, so the last round may run a little past frame 5600. At
    // least one binding must yield a scan code, or `frame` would stand still and the loop would
    // not end.
    for (int round = 0; frame < 5600; ++round)
        for (const KeyBinding& binding : window_key_bindings()) {
            // Esc is left out because it ends the show. A binding with SDL_SCANCODE_UNKNOWN has no
            // key to press.
            if (binding.code == SDL_SCANCODE_ESCAPE || binding.code == SDL_SCANCODE_UNKNOWN)
                continue;
            const auto press = key_event_code(binding.code, true);
            if (!press) continue;
            keys.push_back({frame, *press});
            // Dereferenced without a test: a key that has a code for its press has one for its
            // release too.
            keys.push_back({frame + 1, *key_event_code(binding.code, false)});
            frame += 2;
        }
    const std::vector<std::uint64_t> plain = show_frames({});
    const std::vector<std::uint64_t> keyed = show_frames(keys);
    // Fatal, because std::mismatch below walks `keyed` for as many elements as `plain` has and
    // would run past the end of a shorter one.
    ASSERT_EQ(keyed.size(), plain.size()) << "the show's length";
    // Gives the first differing frame as an iterator into `plain`. The message adds 1, so index 0
    // is reported as frame 1.
    const auto [first, _] = std::mismatch(plain.begin(), plain.end(), keyed.begin());
    EXPECT_EQ(first, plain.end()) << "frame " << (first - plain.begin() + 1) << " differs";
}

TEST_F(OffscreenPlatform, FullscreenTogglesTakeTheLastOfABurst) {
    // Makes n taps into 2n events in press, release order, ready to be pushed within one frame.
    const auto taps = [](SDL_Scancode code, int n, Uint16 mod = KMOD_NONE) {
        std::vector<SDL_Event> events;
        for (int i = 0; i < n; ++i)
            for (const SDL_Event& event : tap(code, mod)) events.push_back(event);
        return events;
    };
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool fullscreen;
    };
    // Starting windowed, the toggles add up across the rows, and for a burst only its parity
    // counts. Four taps leave the window fullscreen as it was; seven turn it back. Enter without
    // Alt and F11's repeats do not toggle.
    const Case cases[] = {
        {"F11", taps(SDL_SCANCODE_F11, 1), true},
        {"Alt+Enter", taps(SDL_SCANCODE_RETURN, 1, KMOD_LALT), false},
        {"Enter alone", taps(SDL_SCANCODE_RETURN, 1), false},
        {"F11 held: its repeats are not toggles",
         {key(SDL_SCANCODE_F11, true), key(SDL_SCANCODE_F11, true, true),
          key(SDL_SCANCODE_F11, true, true), key(SDL_SCANCODE_F11, false)},
         true},
        {"four taps in one frame", taps(SDL_SCANCODE_F11, 4), true},
        {"seven taps in one frame", taps(SDL_SCANCODE_F11, 7), false},
    };
    for (const Case& c : cases) {
        after_frame(c.events);
        EXPECT_EQ(platform_->fullscreen(), c.fullscreen) << c.name;
    }
}

TEST_F(OffscreenPlatform, WhilePausedEachStepIsOneFrame) {
    // The pause takes hold after this frame, so the count read below is a fixed starting point for
    // the steps.
    after_frame(tap(SDL_SCANCODE_PAUSE));
    ASSERT_TRUE(platform_->paused());
    const std::int64_t start = platform_->frames_shown();
    for (int step = 1; step <= 3; ++step) {
        // The full stop lets a single frame through: wait_retrace() returns although the show
        // stays paused. The code is the release, 0x34 | 0x80 = 0xB4.
        EXPECT_EQ(after_frame(tap(SDL_SCANCODE_PERIOD)), 0xB4) << "step " << step;
        EXPECT_EQ(platform_->frames_shown(), start + step) << "step " << step;
        EXPECT_TRUE(platform_->paused()) << "step " << step;
        EXPECT_EQ(platform_->note(), "paused at frame " + std::to_string(start + step));
    }
    // Esc while paused: the show must run on to see it.
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_ESCAPE, true)}), 0x01);
    // The pause has to lift by itself, since a show held in wait_retrace() would not come round to
    // its Esc test.
    EXPECT_FALSE(platform_->paused());
}

TEST_F(OffscreenPlatform, TheFrameKeySavesThePictureOnScreen) {
    // The process id keeps test runs side by side out of each other's folder. A leftover folder
    // with the same name is cleared before use.
    const auto folder = std::filesystem::path(::testing::TempDir()) /
                        ("vozizora_pictures_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The platform was already constructed in SetUp(), so this works only because it looks the
    // folder up afterwards.
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    // One changed pixel and one frame, so that a picture has been shown before the first key asks
    // for it.
    platform_->screen()[0] = 7;
    wait_retrace(*platform_);
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<const char*> suffixes;  // of the pictures saved, in order
    };
    std::vector<SDL_Event> twice = tap(SDL_SCANCODE_F12);
    twice.insert(twice.end(), twice.begin(), twice.end());
    // `suffixes` lists the files one row must produce. Two pictures of the same frame would share
    // a name, so the second gets "-2". An empty list means that nothing is saved or said.
    const Case cases[] = {
        {"F12", tap(SDL_SCANCODE_F12), {""}},
        {"Ctrl+F5", tap(SDL_SCANCODE_F5, KMOD_LCTRL), {""}},
        {"twice in one frame: a second file, not the first replaced", twice, {"", "-2"}},
        {"F5 alone is only a key", tap(SDL_SCANCODE_F5), {}},
    };
    for (const Case& c : cases) {
        // Kept for the row that saves nothing, where the last picture must still be the one from
        // the row before.
        const std::string before = platform_->last_picture();
        testing::internal::CaptureStderr();
        for (SDL_Event event : c.events) SDL_PushEvent(&event);
        wait_retrace(*platform_);  // read as the next frame begins, before it is shown
        const std::string said = testing::internal::GetCapturedStderr();
        // The wait has counted the new frame by now, while the picture saved is the one that was
        // on screen before it, hence the 1 taken off.
        const std::string frame = std::to_string(platform_->frames_shown() - 1);
        // The frame number is padded to five digits: frame 12 gives "vozizora-00012". The padding
        // length assumes that the number has no more than five.
        const std::string stem =
            folder.string() + "/vozizora-" + std::string(5 - frame.size(), '0') + frame;
        std::string want;
        for (const char* suffix : c.suffixes) {
            const std::string path = stem + suffix + ".png";
            // Collected in the order of saving and compared as a whole below, so an extra or
            // missing line on standard error fails the row.
            want += "vozizora: saved " + path + "\n";
            EXPECT_TRUE(std::filesystem::exists(path)) << c.name << ": " << path;
        }
        EXPECT_EQ(said, want) << c.name;
        if (c.suffixes.empty()) {
            EXPECT_EQ(platform_->last_picture(), before) << c.name;
        } else {
            EXPECT_EQ(platform_->last_picture(), stem + c.suffixes.back() + ".png") << c.name;
            EXPECT_EQ(platform_->note(), "saved " + stem + c.suffixes.back() + ".png");
        }
    }
    unsetenv("XDG_PICTURES_DIR");
    std::filesystem::remove_all(folder);
}

TEST_F(OffscreenPlatform, ClosingTheWindowIsEscForGood) {
    // The A pressed just before the close would read 0x1E. The close overrides it in the same
    // frame.
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, true), close_window()}), 0x01);
    EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, false), key(SDL_SCANCODE_B, true)}), 0x01)
        << "a key after the close must not take the way out back";
}

TEST_F(OffscreenPlatform, SignalsAreEsc) {
    for (int signal : {SIGINT, SIGTERM}) {
        // Rebuilt for each signal, so that SIGTERM meets a platform that SIGINT has not already
        // told to end. The A that follows proves that keys are read normally until the signal
        // comes.
        TearDown();
        SetUp();
        EXPECT_EQ(after_frame({key(SDL_SCANCODE_A, true)}), 0x1E);
        std::raise(signal);  // caught: the test goes on
        // No retrace comes between the signal and this read. std::raise returns after the handler
        // has run, so the read must report Esc at once.
        EXPECT_EQ(platform_->read_scan_code(), 0x01) << "signal " << signal;
    }
}

TEST_F(OffscreenPlatform, PrintTextStopsAtTheDollarAndExitRecordsTheStatus) {
    testing::internal::CaptureStdout();
    platform_->print_text(".done.$ not this");
    // Returns to the caller: the platform records the status and does not end the process, which
    // is why the checks below can run.
    platform_->exit_program(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".done.") << "into a file: exactly";
    EXPECT_EQ(platform_->exit_status(), 0);
}

TEST_F(OffscreenPlatform, OnATerminalTheLastLineIsEnded) {
    int terminal = -1, side = -1;
    // `terminal` is the side the test reads from; `side` is the end that becomes standard output
    // and that counts as a terminal.
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(side, &raw);
    cfmakeraw(&raw);  // the bytes as written, no "\r" added
    tcsetattr(side, TCSANOW, &raw);
    // Text still buffered belongs to the test's real output and has to leave before the descriptor
    // is swapped.
    std::fflush(stdout);
    // dup2 closes the old standard output, so this copy is the one way back to it.
    const int saved = dup(STDOUT_FILENO);
    dup2(side, STDOUT_FILENO);
    platform_->print_text(".done.$");
    platform_->exit_program(0);
    // What the platform printed must have been flushed by now; anything still buffered would go to
    // the restored output and not to the terminal.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(side);
    char bytes[64] = {};
    const ssize_t n = read(terminal, bytes, sizeof bytes);
    close(terminal);
    // A failed read returns -1 and counts as an empty string, so it shows up as a mismatch. The
    // newline is the platform's addition: the text itself ends at the dollar.
    EXPECT_EQ(std::string(bytes, n > 0 ? std::size_t(n) : 0), ".done.\n");
}

}  // namespace
}  // namespace vz
