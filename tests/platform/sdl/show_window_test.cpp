// SPDX-License-Identifier: GPL-3.0-or-later
// The vozizora executable on a private X server: the picture in its window,
// the drone on SDL's disk audio driver, and every way out of the show.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/sdl/audio_output.h"
#include "platform/sdl/geometry.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/sdl_platform.h"
#include "x_display.h"

namespace vz {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Grab;
using testing_support::StdoutMode;
using testing_support::XServer;

using Picture = std::array<std::uint32_t, surface_bytes>;

// For a sanitizer build of the executable: leaks in the system's libraries only.
const std::string lsan_options =
    std::string("suppressions=") + VOZIZORA_LSAN_SUPPRESSIONS + ":print_suppressions=0";

// What act one shows, picture by picture, from the headless PC.
const std::vector<Picture>& act_one_pictures() {
    // Built at the first call and kept for the whole run, since replaying the act for each grab
    // would be slow.
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> distinct;
        // Esc arrives in frame 541, which ends the replay there. The list therefore covers the
        // first act and not the whole show.
        HeadlessPc pc({{541, 0x01}});
        pc.set_observer([&](std::uint32_t, const Surface& screen, const HeadlessPc::Dac& dac) {
            Picture picture;
            // The palette is read anew for each frame, so every step of a fade counts as a picture
            // of its own.
            const auto colours = rgb_palette(dac);
            for (int i = 0; i < surface_bytes; ++i) picture[i] = colours[screen[i]];
            // Only neighbours are compared: a picture that returns later in the act is stored a
            // second time.
            if (distinct.empty() || distinct.back() != picture) distinct.push_back(picture);
        });
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
        return distinct;
    }();
    return pictures;
}

// Source pixels whose centre in the window differs from the picture's colour.
int mismatches(const Grab& grab, const Picture& picture, std::optional<Box> where = std::nullopt) {
    // Without a given box the picture is expected where the letterbox for the window's size puts
    // it.
    const Box box = where.value_or(letterbox({grab.w, grab.h}));
    int wrong = 0;
    for (int y = 0; y < surface_height; ++y)
        for (int x = 0; x < surface_width; ++x) {
            // Takes the middle of the source pixel's area. In a window 960 wide, x = 0 gives 960 /
            // 640 = 1, the middle one of columns 0 to 2, and x = 319 gives 958.
            const int wx = box.x + (2 * x + 1) * box.w / (2 * surface_width);
            const int wy = box.y + (2 * y + 1) * box.h / (2 * surface_height);
            // Exact: the centre of a source pixel lies between prescaled pixels of
            // the same colour, and the DAC's 6-bit values widen exactly.
            if (grab.at(wx, wy) != picture[y * surface_width + x]) ++wrong;
        }
    return wrong;
}

// The index of the act-one picture the grab shows, if any.
std::optional<std::size_t> shown_picture(const Grab& grab) {
    const auto& pictures = act_one_pictures();
    // Returns the first match, so a picture that comes twice in the act is reported at its earlier
    // index.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (mismatches(grab, pictures[i]) == 0) return i;
    return std::nullopt;
}

// The smallest box around everything not black in columns x0 up to, but not including, x1. A test
// for a black bar passes the bar's columns and expects a width of 0.
Box lit_area(const Grab& grab, int x0, int x1) {
    // The limits start inside out, so the first lit pixel sets all four. `right` still at -1
    // afterwards means that none was found.
    int left = grab.w, right = -1, top = grab.h, bottom = -1;
    for (int y = 0; y < grab.h; ++y)
        for (int x = x0; x < x1; ++x)
            if (grab.at(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    // Both edges are inclusive, hence the + 1: columns 3 to 5 are 3 wide.
    return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<float> read_samples(const std::string& path) {
    // A file that cannot be opened reads as empty, and the callers' checks on the number of
    // samples then fail.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The disk driver writes bare samples without a header. A last, partly written sample is
    // dropped: 10 bytes give 2 floats.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Power of one frequency in a Hann-windowed stretch (Goertzel).
double power_at(const float* x, std::size_t n, double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    // The recurrence keeps two past values and needs just this one cosine per frequency, which is
    // far less work than a full transform when only some frequencies matter.
    const double coefficient = 2 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The window fades the stretch in and out. Without it, the cut ends would smear strong
        // partials over the frequencies between them.
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
        const double s = x[i] * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude, not scaled by n. Results can be compared with each other for one
    // length and rate, but mean nothing as absolute levels.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Starts the real executable on a private X server shared by the whole suite. A test launches its
// own child, waits for the window, acts on it through the server or xdotool, and judges the grabs,
// the exit status, the output and the recorded sound.
class ShowInAWindow : public ::testing::Test {
protected:
    // Null when the server cannot be started; SetUp() then skips the tests. The raw pointer owns
    // the server until TearDownTestSuite() deletes it.
    static void SetUpTestSuite() { server_ = XServer::start().release(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_ == nullptr) GTEST_SKIP() << "Xvfb is not installed";
        audio_file_ = ::testing::TempDir() + "vozizora_audio_" + std::to_string(getpid()) + ".raw";
        // An old recording has to go, or a child that writes no sound would be judged by the
        // samples of an earlier one.
        std::remove(audio_file_.c_str());
    }
    void TearDown() override { std::remove(audio_file_.c_str()); }

    // By default the child gets a piped standard output, the disk audio driver and software
    // drawing. `extra` changes or removes single variables without repeating the rest.
    std::unique_ptr<Child> launch(
        StdoutMode stdout_mode = StdoutMode::pipe, const char* audio_driver = "disk",
        const std::vector<std::string>& args = {},
        const std::map<std::string, std::optional<std::string>>& extra = {}) {
        ChildOptions options;
        options.stdout_mode = stdout_mode;
        // A variable mapped to nullopt is removed from the child's environment. Without
        // WAYLAND_DISPLAY and SDL_VIDEODRIVER, SDL has to choose the X server named here.
        options.environment = {
            {"DISPLAY", server_->name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
            {"SDL_AUDIODRIVER", audio_driver},
            {"SDL_DISKAUDIOFILE", audio_file_},
            {"LSAN_OPTIONS", lsan_options},
            // No settings from the machine's user.
            {"XDG_CONFIG_HOME", ::testing::TempDir() + "vozizora_no_config"},
        };
        // Applied last, so a test's own value wins over the defaults above, also when it is
        // nullopt.
        for (const auto& [name, value] : extra) options.environment[name] = value;
        return std::make_unique<Child>(VOZIZORA_EXE, args, options);
    }

    // Presses and releases `key` (an X key name) in the window.
    void tap(unsigned long window, const char* key) {
        const auto xdotool = testing_support::find_on_path("xdotool");
        // A fatal check in a helper leaves the helper only; the calling test goes on and fails
        // later at whatever the key should have done.
        ASSERT_TRUE(xdotool) << "xdotool is not installed";
        // xdotool is given no window, so its key events go to whichever window has the focus.
        server_->focus(window);
        ChildOptions options;
        options.environment = {{"DISPLAY", server_->name()}};
        Child(*xdotool, {"keydown", key}, options).wait(5s);
        // At about 14 ms a frame this holds the key for three frames or so, which separates the
        // press from the release.
        std::this_thread::sleep_for(50ms);
        Child(*xdotool, {"keyup", key}, options).wait(5s);
    }

    unsigned long window_of(Child& child) {
        const auto window = server_->find_window("vozizora", 20s);
        if (!window) {
            // Fatal assertions cannot be used in a function that returns a value. The failure is
            // recorded here, and callers stop on the 0.
            ADD_FAILURE() << "no window; stderr: " << child.wait(1s).err;
            return 0;
        }
        return *window;
    }

    void press_escape(unsigned long window) {
        const auto xdotool = testing_support::find_on_path("xdotool");
        ASSERT_TRUE(xdotool) << "xdotool is not installed";
        server_->focus(window);
        ChildOptions options;
        options.environment = {{"DISPLAY", server_->name()}};
        // Held for a while: a press and release between two Esc tests is not seen.
        Child(*xdotool, {"keydown", "Escape"}, options).wait(5s);
        // About ten frames, long enough for one of the show's Esc tests to fall inside the press.
        std::this_thread::sleep_for(150ms);
        Child(*xdotool, {"keyup", "Escape"}, options).wait(5s);
    }

    static XServer* server_;
    std::string audio_file_;
};

XServer* ShowInAWindow::server_ = nullptr;

TEST_F(ShowInAWindow, ShowsTheCaptionsSharpAtFourByThreeWithTheDroneAndEndsOnEsc) {
    auto child = launch();
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    // The starting point for the times below: how long the first caption may be looked for, and
    // how long the drone plays before Esc.
    const auto shown_at = std::chrono::steady_clock::now();

    // The first caption stays up for 100 frames, 1.4 seconds.
    std::optional<Grab> first;
    std::optional<std::size_t> picture;
    int best = surface_bytes;
    do {
        first = server_->grab(window);
        ASSERT_TRUE(first);
        // Keeps the lowest count over all grabs, so a failure tells how near the window came to
        // the caption and not just what the last grab held.
        best = std::min(best, mismatches(*first, act_one_pictures()[0]));
        if (best == 0) break;
        std::this_thread::sleep_for(30ms);
    } while (std::chrono::steady_clock::now() - shown_at < 1400ms);
    EXPECT_EQ(first->w, 960);
    EXPECT_EQ(first->h, 720);
    EXPECT_EQ(best, 0) << "source pixels off the first caption through the grey palette";
    // Known to docks by the desktop file's class, with the program's icon.
    EXPECT_EQ(server_->window_class(window), "org.vozizora.vozizora");
    EXPECT_EQ(server_->icon_width(window), 64);

    // The caption where the picture puts it, each source pixel 3 wide, 3.6 high.
    const Picture& caption = act_one_pictures()[0];
    // The caption's bounds in source pixels, found with the same inside-out start as lit_area(),
    // to be scaled up and compared with the lit part of the window.
    int left = surface_width, right = -1, top = surface_height, bottom = -1;
    for (int i = 0; i < surface_bytes; ++i)
        if (caption[i] != 0) {
            left = std::min(left, i % surface_width);
            right = std::max(right, i % surface_width);
            top = std::min(top, i / surface_width);
            bottom = std::max(bottom, i / surface_width);
        }
    const Box lit = lit_area(*first, 0, first->w);
    EXPECT_NEAR(lit.x, left * 3, 2);
    // The far edge is exclusive, hence right + 1. If the last lit column is 199, the edge lies at
    // 200 * 3 = 600. Two pixels of tolerance allow for rounding.
    EXPECT_NEAR(lit.x + lit.w, (right + 1) * 3, 2);
    EXPECT_NEAR(lit.y, top * 3.6, 2);
    EXPECT_NEAR(lit.y + lit.h, (bottom + 1) * 3.6, 2);

    // A wide window: black bars left and right, the picture 800x600 between them.
    server_->resize(window, 1000, 600);
    std::optional<Grab> wide;
    const auto resized_at = std::chrono::steady_clock::now();
    do {
        std::this_thread::sleep_for(50ms);
        wide = server_->grab(window);
        ASSERT_TRUE(wide);
        // The new size can show before the picture has been laid out for it, so both are waited
        // for. The show has moved on meanwhile, and any picture of the act will do.
        if (wide->w == 1000 && shown_picture(*wide)) break;
    } while (std::chrono::steady_clock::now() - resized_at < 2s);
    ASSERT_EQ(wide->w, 1000);
    ASSERT_EQ(wide->h, 600);
    EXPECT_TRUE(shown_picture(*wide)) << "the resized window shows a picture of act one";
    EXPECT_EQ(lit_area(*wide, 0, 100).w, 0) << "left bar black";
    EXPECT_EQ(lit_area(*wide, 900, 1000).w, 0) << "right bar black";

    // Let the drone play a little over a second and a half, then Esc.
    std::this_thread::sleep_until(shown_at + 1700ms);
    press_escape(window);
    const ChildResult result = child->wait(15s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, ".done.");

    const double rate = AudioOutput::requested_rate_hz;
    const std::vector<float> audio = read_samples(audio_file_);
    // Fatal, because the pointers below reach 1.3 seconds into the recording and the tail is
    // counted back from its end.
    ASSERT_GT(audio.size(), std::size_t(rate * 1.4)) << "the disk driver wrote the show's sound";
    // The first 0.3 seconds are left out, so the start of the sound does not blur the steady tone.
    // The stretch is one second long, which gives a resolution of about 1 Hz.
    const float* second = audio.data() + std::size_t(rate * 0.3);
    const std::size_t n = std::size_t(rate);
    double peak_hz = 0.0, peak = 0.0;
    // A scan in steps of 1 Hz for the strongest frequency, which must then lie in the range of a
    // low drone.
    for (double hz = 5.0; hz <= 2000.0; hz += 1.0) {
        const double p = power_at(second, n, hz, rate);
        if (p > peak) peak = p, peak_hz = hz;
    }
    EXPECT_GE(peak_hz, 20.0);
    EXPECT_LE(peak_hz, 250.0);
    // 430 * 49716 / 524288 is 40.77 Hz, and half of that is 20.39 Hz.
    constexpr double modulator_hz = 430.0 * 49716.0 / (1 << 19) / 2.0;  // 20.39 Hz
    double on = 0.0, between = 0.0;
    // Compares the first 30 multiples with the points halfway between them: 20.39 and 40.77 Hz
    // against 30.58 and 50.97 Hz. The half step of some 10 Hz is wide enough that the window's
    // leakage does not fill the gaps.
    for (int k = 1; k <= 30; ++k) {
        on += power_at(second, n, k * modulator_hz, rate);
        between += power_at(second, n, (k + 0.5) * modulator_hz, rate);
    }
    EXPECT_GT(on, 100 * between) << "the partials lie on multiples of 20.39 Hz";

    float loud = 0.0f, tail = 0.0f;
    for (std::size_t i = 0; i < n; ++i) loud = std::max(loud, std::abs(second[i]));
    // The last 5 ms of the file. Sound still going at the end would be cut off and heard as a
    // click.
    for (std::size_t i = audio.size() - std::size_t(rate * 0.005); i < audio.size(); ++i)
        tail = std::max(tail, std::abs(audio[i]));
    EXPECT_GT(loud, 0.05f);
    EXPECT_LT(tail, 0.001f) << "the drone is gone after shutdown, and the end does not click";
}

enum class WayOut { close_window, sigint, sigterm };

TEST_F(ShowInAWindow, EveryWayOutEndsWithDoneAndStatusZero) {
    struct Case {
        const char* name;
        WayOut way;
        StdoutMode stdout_mode;
        const char* audio_driver;
    };
    // The signals and the two output failures are each tried alone, so a failing row points at one
    // cause. A missing audio device or a closed standard output must not change the exit status.
    const Case cases[] = {
        {"closing the window", WayOut::close_window, StdoutMode::pipe, "disk"},
        {"SIGINT", WayOut::sigint, StdoutMode::pipe, "disk"},
        {"SIGTERM", WayOut::sigterm, StdoutMode::pipe, "disk"},
        {"no audio device", WayOut::close_window, StdoutMode::pipe, "no-such-driver"},
        {"standard output closed", WayOut::close_window, StdoutMode::closed, "disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = launch(c.stdout_mode, c.audio_driver);
        const unsigned long window = window_of(*child);
        ASSERT_NE(window, 0u);
        // Gives the show time to get going, so that the way out is taken during the play and not
        // during the start.
        std::this_thread::sleep_for(300ms);
        switch (c.way) {
            case WayOut::close_window:
                server_->request_close(window);
                break;
            case WayOut::sigint:
                // Sent to the child process directly; the X server has no part in this way out.
                kill(child->pid(), SIGINT);
                break;
            case WayOut::sigterm:
                kill(child->pid(), SIGTERM);
                break;
        }
        const ChildResult result = child->wait(15s);
        ASSERT_FALSE(result.timed_out);
        // For a child that did not exit by itself, the status is the number of the signal that
        // ended it.
        EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
        EXPECT_EQ(result.status, 0) << result.err;
        // With standard output closed there is nothing to read back, and the exit status alone is
        // judged.
        if (c.stdout_mode == StdoutMode::pipe) {
            EXPECT_EQ(result.out, ".done.");
        }
        const bool silent = std::string(c.audio_driver) != "disk";
        const auto line = result.err.find("vozizora: no sound");
        // Compared as two truths, so the row fails both when the message is missing without sound
        // and when it appears although the sound works.
        EXPECT_EQ(line != std::string::npos, silent) << result.err;
        if (silent) {
            // Starts just behind the first message's beginning, so it finds a second message but
            // not the first one again.
            EXPECT_EQ(result.err.find("vozizora:", line + 1), std::string::npos) << "one line";
        }
        // The child has ended by now, and its window must no longer be on the server's screen.
        EXPECT_FALSE(server_->viewable(window)) << "the window is gone";
    }
}

TEST_F(ShowInAWindow, DoneThatCannotBeWrittenEndsWithStatusTwoAndAMessage) {
    // A pipe nobody reads: the show plays on, and its end says what was lost.
    auto child = launch(StdoutMode::broken_pipe, "disk");
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(300ms);
    // The signal ends the show in the ordinary way, so the failed write at the end is the one
    // reason for a status other than 0.
    kill(child->pid(), SIGTERM);
    const ChildResult result = child->wait(15s);
    ASSERT_FALSE(result.timed_out);
    // Writing to a pipe without a reader raises SIGPIPE, whose default is to kill the process. A
    // normal exit shows that the program dealt with the failed write itself.
    EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("vozizora: cannot write to standard output: "), std::string::npos)
        << result.err;
    EXPECT_FALSE(server_->viewable(window)) << "the window is gone";
}

TEST_F(ShowInAWindow, AnEscTapOfNoLengthEndsTheShowWhereItGoesLongestWithoutLooking) {
    const auto xdotool = testing_support::find_on_path("xdotool");
    ASSERT_TRUE(xdotool) << "xdotool is not installed";
    // From about frame 2961 to 3059 the show tests no Esc. Started at 2970,
    // frame 3010 begins 40 frames after the window appears (a few less for
    // the unseen replay to 2970): inside that stretch either way.
    auto child = launch(StdoutMode::pipe, "disk", {"--start", "2970"});
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    const auto shown = std::chrono::steady_clock::now();
    // A frame lasts 1796 / 125875 seconds, about 14.27 ms, so 40 of them take 570.7 ms.
    // Multiplying before dividing keeps the integer arithmetic exact to the nanosecond, and the
    // product still fits in 64 bits.
    const auto frame_3010 = std::chrono::nanoseconds(40LL * 1796 * 1'000'000'000 / 125875);
    // The focus and the tap come after the wait, so the press lands a little later than frame 3010
    // begins. The stretch without an Esc test runs on to about 3059 and leaves room for that.
    std::this_thread::sleep_until(shown + frame_3010);
    server_->focus(window);
    ChildOptions options;
    options.environment = {{"DISPLAY", server_->name()}};
    // Press and release go in one xdotool call with nothing between them, so both can fall within
    // a single frame. The platform has to hold the press until the show looks.
    Child(*xdotool, {"keydown", "Escape", "keyup", "Escape"}, options).wait(5s);
    const ChildResult result = child->wait(10s);
    ASSERT_FALSE(result.timed_out) << "the tap was lost";
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, ".done.");
    EXPECT_LT(std::chrono::steady_clock::now() - shown, 15s) << "ended on Esc, not at the end";
}

TEST_F(ShowInAWindow, ASoundDeviceThatDoesNotOpenGivesWayToTheDefaultAndIsNotSaved) {
    const std::filesystem::path config = std::filesystem::path(::testing::TempDir()) /
                                         ("vozizora_device_" + std::to_string(getpid()));
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config / "vozizora");
    const std::filesystem::path file = config / "vozizora/vozizora.conf";
    // A settings file from before, with a device that must survive. Its volume has to be carried
    // over as well when the file is written again.
    std::ofstream(file) << "volume = 40\naudio-device = Card One\n";
    // SDL's disk driver takes a device's name as its file: one in no folder fails.
    const std::string missing = (config / "no-such-folder/card").string();
    auto child = launch(StdoutMode::pipe, "disk", {"--audio-device", missing, "--save-settings"},
                        {{"XDG_CONFIG_HOME", config.string()}});
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    // Long enough for the default device to leave some sound in the audio file, which is checked
    // below.
    std::this_thread::sleep_for(500ms);
    server_->request_close(window);
    const ChildResult result = child->wait(15s);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("cannot open audio device '" + missing + "'"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("did not open; not saved"), std::string::npos) << result.err;
    // The device named on the command line would have written elsewhere. Samples in this file mean
    // that the default was opened in its place.
    EXPECT_GT(read_samples(audio_file_).size(), 0u) << "the default device played";
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first line was not in the file made above, so the settings really were written again,
    // yet with the old device and not the one that failed.
    EXPECT_EQ(text,
              "# vozizora's settings, written by --save-settings\nvolume = 40\n"
              "audio-device = Card One\n")
        << "the device saved before stays";
    std::filesystem::remove_all(config);
}

// An indexed PNG as RGB, row-major.
std::optional<Grab> read_png(const std::string& path) {
    // libpng's simplified interface: the structure must be zeroed and its version set before the
    // first call. A missing or damaged file comes back as nullopt.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    // Set after the header is read and before the size is computed, since PNG_IMAGE_SIZE depends
    // on it. libpng then turns the palette indices into RGB.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
    Grab picture;
    picture.w = int(image.width);
    picture.h = int(image.height);
    picture.rgb.resize(std::size_t(picture.w) * picture.h);
    // Packs three bytes into 0xRRGGBB, the form the window grabs and the palette colours have, so
    // that they compare directly. Bytes 0x20, 0x20, 0x38 become 0x202038.
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] =
            std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return picture;
}

// Frame `frame` of the show as the recorder sees it, through its DAC.
Picture recorded_frame(std::uint32_t frame) {
    Picture picture{};
    // Esc in the following frame lets the replay end soon after the wanted one. The replay still
    // starts at the beginning, so a later frame takes longer to get.
    HeadlessPc pc({{frame + 1, 0x01}});
    pc.set_observer([&](std::uint32_t n, const Surface& screen, const HeadlessPc::Dac& dac) {
        // Other frames are passed over. If the show ended before the wanted one, the picture would
        // stay black.
        if (n != frame) return;
        const auto colours = rgb_palette(dac);
        for (int i = 0; i < surface_bytes; ++i) picture[i] = colours[screen[i]];
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    return picture;
}

TEST_F(ShowInAWindow, F12SavesTheFrameOnScreenAsTheRecorderShowsItAtFiveBySix) {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("vozizora_f12_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto child = launch(StdoutMode::pipe, "disk", {}, {{"XDG_PICTURES_DIR", folder.string()}});
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    // Into the first caption's fade, where every frame differs; the second
    // press while the first one's note is over the picture.
    std::this_thread::sleep_for(1600ms);
    // The exact frame this hits does not matter: the saved file's name tells the number, and the
    // recorder is asked for that same frame.
    tap(window, "F12");
    std::this_thread::sleep_for(300ms);
    tap(window, "F12");
    std::this_thread::sleep_for(200ms);
    press_escape(window);
    const ChildResult result = child->wait(15s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);

    int pictures = 0;
    std::istringstream lines(result.err);
    const std::string saved = "vozizora: saved ";
    for (std::string line; std::getline(lines, line);) {
        // Other messages may stand on standard error; only lines that begin with the prefix count
        // as pictures.
        if (line.rfind(saved, 0) != 0) continue;
        ++pictures;
        const std::string path = line.substr(saved.size());
        const auto dash = path.rfind("vozizora-");
        ASSERT_NE(dash, std::string::npos) << line;
        // "vozizora-" is 9 characters long, and five digits follow: "vozizora-00112.png" gives
        // frame 112.
        const auto frame = std::uint32_t(std::stoul(path.substr(dash + 9, 5)));
        // No "-2" may appear here, because the two presses fall in different frames and so get
        // different names.
        EXPECT_EQ(path.substr(dash), "vozizora-" + path.substr(dash + 9, 5) + ".png") << line;
        SCOPED_TRACE(path);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
        const auto png = read_png(path);
        ASSERT_TRUE(png);
        // Five columns for each of 320 and six rows for each of 200 give 1600 by 1200, a 4:3
        // picture with whole pixels.
        ASSERT_EQ(png->w, 1600);
        ASSERT_EQ(png->h, 1200);
        const Picture want = recorded_frame(frame);
        int wrong = 0;
        std::string first;
        // Each file pixel is traced back to its source: (12, 13) belongs to column 12 / 5 = 2 and
        // row 13 / 6 = 2. Comparing all of them also shows that the first picture's note did not
        // get into the second. Only the first wrong pixel is described, while the rest are
        // counted.
        for (int y = 0; y < png->h; ++y)
            for (int x = 0; x < png->w; ++x)
                if (png->at(x, y) != want[(y / 6) * surface_width + x / 5] && wrong++ == 0)
                    // Streamed: GCC 12 at -O3 takes "(" + string for an overlapping copy.
                    first = (std::ostringstream() << "(" << x << ", " << y << ")").str();
        EXPECT_EQ(wrong, 0) << "frame " << frame << ": first wrong pixel " << first;
    }
    // Without this the test would pass with no picture at all, as the loop would have nothing to
    // check.
    EXPECT_EQ(pictures, 2) << result.err;
    std::filesystem::remove_all(folder);
}

TEST_F(ShowInAWindow, PauseShowsANoteAndStopsTheSoundUntilResumed) {
    auto child = launch();
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(500ms);
    tap(window, "p");
    // The note's box, a glyph's width into the picture's corner (2x glyphs at 720).
    std::optional<Grab> grab;
    bool note = false;
    // Looks for up to a second, 40 times 25 ms, because the key has to travel through the server
    // and a new frame has to be drawn.
    for (int i = 0; i < 40 && !note; ++i) {
        std::this_thread::sleep_for(25ms);
        grab = server_->grab(window);
        // The point (17, 17) is just inside the box, and its colour is the box's background and
        // not a letter's.
        note = grab && grab->at(17, 17) == 0x202038;
    }
    EXPECT_TRUE(note) << "a note over the picture";
    // Longer than the 0.6 seconds of silence asked for below, which allows for sound already
    // queued when the pause begins.
    std::this_thread::sleep_for(800ms);
    tap(window, "p");
    std::this_thread::sleep_for(600ms);
    press_escape(window);
    const ChildResult result = child->wait(15s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, ".done.");

    // Sound, then at least 0.6 s of silence while paused, then sound again.
    const double rate = AudioOutput::requested_rate_hz;
    const std::vector<float> audio = read_samples(audio_file_);
    std::size_t longest = 0, run = 0, run_end = 0;
    // Starts 0.2 seconds in, so silence before the drone sets in is not taken for the pause.
    for (std::size_t i = std::size_t(rate * 0.2); i < audio.size(); ++i) {
        // Counts samples that are exactly zero. A sounding wave passes through zero too, but any
        // other value starts the count again, so those runs stay short.
        run = audio[i] == 0.0f ? run + 1 : 0;
        // `run_end` is the last silent sample of the longest run, the place from which the return
        // of the sound is looked for.
        if (run > longest) longest = run, run_end = i;
    }
    EXPECT_GE(longest, std::size_t(rate * 0.6)) << "silent while paused";
    float after = 0.0f;
    // Covers 0.3 seconds after the silence, cut short at the end of the recording. If the silence
    // lasted to the end, the loop would find nothing and the check would fail.
    for (std::size_t i = run_end + 1; i < std::min(audio.size(), run_end + std::size_t(rate * 0.3));
         ++i)
        after = std::max(after, std::abs(audio[i]));
    EXPECT_GT(after, 0.05f) << "the drone resumes";
}

TEST_F(ShowInAWindow, TheVolumeScalesTheDrone) {
    struct Case {
        std::vector<std::string> args;
        double level;
    };
    // The order matters: the first row, at full volume, sets the level against which the others
    // are measured.
    const Case cases[] = {{{}, 1.0}, {{"--volume", "40"}, 0.4}, {{"--mute"}, 0.0}};
    double full = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "full" : c.args[0]);
        auto child = launch(StdoutMode::pipe, "disk", c.args);
        const unsigned long window = window_of(*child);
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(1500ms);
        server_->request_close(window);
        const ChildResult result = child->wait(15s);
        ASSERT_TRUE(result.exited);
        const std::vector<float> audio = read_samples(audio_file_);
        const double rate = AudioOutput::requested_rate_hz;
        ASSERT_GT(audio.size(), std::size_t(rate * 1.2));
        float peak = 0.0f;
        // Leaves out the start of the sound and stops at 1.2 seconds, the length the check above
        // makes sure of, so the closing of the window stays out of the measurement.
        for (std::size_t i = std::size_t(rate * 0.3); i < std::size_t(rate * 1.2); ++i)
            peak = std::max(peak, std::abs(audio[i]));
        if (c.level == 1.0) full = peak;
        // Keeps the division below from resting on silence. In the later rows it still tests the
        // full level, not their own peak.
        ASSERT_GT(full, 0.05);
        // The volume acts linearly on the samples: with a full peak of 0.5, a volume of 40 must
        // give 0.2.
        EXPECT_NEAR(peak / full, c.level, 0.02);
        // Removed between rows, so that a child which writes nothing is not measured by the louder
        // recording before it.
        std::remove(audio_file_.c_str());
    }
}

TEST_F(ShowInAWindow, EveryScalingOnEitherWayToTheWindowShowsThePictureExactly) {
    struct Case {
        const char* name;
        std::optional<std::string> render_driver;  // nullopt: as a user starts it
        const char* scaling;
        Box box;  // where the picture lies in the 960x720 window
    };
    // Integer scaling makes the picture 600 high, three times its 200 lines, and 800 wide. The 160
    // columns and 120 rows left over are split evenly, which puts the box at (80, 60). The other
    // modes fill the window.
    const Case cases[] = {
        {"chosen by the program", std::nullopt, "sharp", {0, 0, 960, 720}},
        {"SDL's GL renderer, sharp", "opengl", "sharp", {0, 0, 960, 720}},
        {"SDL's GL renderer, integer", "opengl", "integer", {80, 60, 800, 600}},
        {"SDL's GL renderer, nearest", "opengl", "nearest", {0, 0, 960, 720}},
        {"framebuffer, integer", "software", "integer", {80, 60, 800, 600}},
        {"framebuffer, nearest", "software", "nearest", {0, 0, 960, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides launch()'s defaults. The nullopt for the acceleration removes the "0" set
        // there, so the renderer under test is not tied to that setting.
        std::map<std::string, std::optional<std::string>> environment = {
            {"SDL_RENDER_DRIVER", c.render_driver}, {"SDL_FRAMEBUFFER_ACCELERATION", std::nullopt}};
        // Mesa's driver, once unloaded, leaves leaks no suppression can name;
        // under a sanitizer build they would fail a run that loads GL.
        if (c.render_driver != "software")
            environment["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
        auto child = launch(StdoutMode::pipe, "disk", {"--scaling", c.scaling}, environment);
        const unsigned long window = window_of(*child);
        ASSERT_NE(window, 0u);
        const auto shown_at = std::chrono::steady_clock::now();
        // Starts at the largest possible count, every source pixel wrong, and keeps the lowest one
        // seen.
        int best = surface_bytes;
        std::optional<Grab> grab;
        do {
            std::this_thread::sleep_for(30ms);
            // Repeated for at most 1.3 seconds: the first caption is up for 1.4, and later
            // pictures would not match it.
            grab = server_->grab(window);
            ASSERT_TRUE(grab);
            best = std::min(best, mismatches(*grab, act_one_pictures()[0], c.box));
        } while (best != 0 && std::chrono::steady_clock::now() - shown_at < 1300ms);
        EXPECT_EQ(best, 0) << "source pixels off the first caption";
        // Only the integer rows have a bar above. The centre samples alone would miss something
        // drawn outside the box, so the first lit row is checked too.
        if (c.box.y > 0) {
            EXPECT_EQ(lit_area(*grab, 0, grab->w).y >= c.box.y, true) << "a black bar above";
        }
        server_->request_close(window);
        const ChildResult result = child->wait(15s);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// The act-one picture the window shows once it is `size`, laid out for that size.
std::optional<Grab> laid_out_for(XServer& server, unsigned long window, Size size) {
    std::optional<Grab> grab;
    const auto since = std::chrono::steady_clock::now();
    do {
        std::this_thread::sleep_for(50ms);
        grab = server.grab(window);
        // The size alone is not enough, as the server may report it before the picture is drawn
        // anew. shown_picture() places its samples by the letterbox for this size, so a picture
        // laid out for the old one does not match.
        if (grab && grab->w == size.w && grab->h == size.h && shown_picture(*grab)) return grab;
    } while (std::chrono::steady_clock::now() - since < 2s);
    // Two seconds have passed without a fitting picture. Callers test the result, and their
    // message says which step it was.
    return std::nullopt;
}

TEST_F(ShowInAWindow, WithoutAGpuTheWindowNeverLoadsAGlDriver) {
    // As a user starts it on Xvfb, where GL is drawn in software: the choice is
    // made in a child, and this process takes the framebuffer with no GL at all.
    auto child = launch(StdoutMode::pipe, "disk", {},
                        {{"SDL_RENDER_DRIVER", std::nullopt},
                         {"SDL_FRAMEBUFFER_ACCELERATION", std::nullopt},
                         {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(300ms);
    // On Linux this lists the files mapped into a running process, so it has to be read before the
    // window is asked to close.
    std::ifstream maps("/proc/" + std::to_string(child->pid()) + "/maps");
    std::string line, gl;
    // Keeps the last line that names a GL library; an empty string at the end means that there was
    // none. The line itself then appears in the failure message.
    while (std::getline(maps, line))
        if (line.find("libGL") != std::string::npos || line.find("_dri.so") != std::string::npos)
            gl = line;
    EXPECT_EQ(gl, "") << "a GL driver in the window's process";
    server_->request_close(window);
    const ChildResult result = child->wait(15s);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(ShowInAWindow, FullscreenTogglesNeverHoldTheShowAndLayOutTheActualWindow) {
    const auto xdotool = testing_support::find_on_path("xdotool");
    ASSERT_TRUE(xdotool) << "xdotool is not installed";
    auto child = launch();
    const unsigned long window = window_of(*child);
    ASSERT_NE(window, 0u);
    // The show must be up and drawn before the first toggle, or keys sent too early would upset
    // the odd and even counts below.
    ASSERT_TRUE(laid_out_for(*server_, window, {960, 720})) << "the window as it opens";
    server_->focus(window);
    ChildOptions options;
    options.environment = {{"DISPLAY", server_->name()}};
    // Sends the taps in one xdotool call, 25 ms apart, which is less than two frames. It returns
    // when xdotool has finished, not when the window has settled.
    const auto flood = [&](int taps) {
        std::vector<std::string> args{"key", "--delay", "25"};
        for (int i = 0; i < taps; ++i) args.push_back("F11");
        Child(*xdotool, args, options).wait(10s);
    };

    // With no window manager the window covers the screen, and the picture is
    // laid out for the window's size, not for the one it was asked to have.
    flood(9);
    // The server's screen is 1280x1024, which is not 4:3: the picture takes 1280x960 and leaves 32
    // black rows above and below.
    EXPECT_TRUE(laid_out_for(*server_, window, {1280, 1024})) << "after an odd number of F11";
    // Nine more taps make 18, an even number, so the window has to be back at its first size.
    flood(9);
    EXPECT_TRUE(laid_out_for(*server_, window, {960, 720})) << "back, after as many again";

    // A tap of Esc just after a flood of toggles, two or three frames long: a toggle
    // that held the frame clock would see press and release at once, and miss it.
    flood(20);
    Child(*xdotool, {"keydown", "Escape"}, options).wait(5s);
    // Roughly two and a half frames. An even number of toggles came before, so apart from any
    // delay they cause, the window is as it was.
    std::this_thread::sleep_for(35ms);
    Child(*xdotool, {"keyup", "Escape"}, options).wait(5s);
    const ChildResult result = child->wait(5s);
    // Five seconds are enough for a show that saw the key; one that missed it would still be
    // playing.
    ASSERT_FALSE(result.timed_out) << "the Esc tap was lost";
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, ".done.");
}

TEST_F(ShowInAWindow, TheWindowOptionsSetItsSize) {
    struct Case {
        std::vector<std::string> args;
        Size size;
    };
    // Covers the option's value both as an argument of its own and after an equals sign, and sizes
    // that are 4:3 as well as one that is not.
    const Case cases[] = {
        // No window manager on the private server: the window covers the screen.
        {{"--fullscreen"}, {1280, 1024}},
        {{"--window", "800x600"}, {800, 600}},
        {{"--window", "1000x500"}, {1000, 500}},
        {{"--window=640x480"}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto child = launch(StdoutMode::pipe, "disk", c.args);
        const unsigned long window = window_of(*child);
        ASSERT_NE(window, 0u);
        std::optional<Grab> grab;
        std::optional<std::size_t> picture;
        const auto shown_at = std::chrono::steady_clock::now();
        do {
            std::this_thread::sleep_for(50ms);
            grab = server_->grab(window);
            ASSERT_TRUE(grab);
            // Pictures are compared only once the size is right, since before that a match would
            // say nothing about the layout asked for.
            picture =
                grab->w == c.size.w && grab->h == c.size.h ? shown_picture(*grab) : std::nullopt;
        } while (!picture && std::chrono::steady_clock::now() - shown_at < 2s);
        // If the loop ran out of time, the size from the last grab tells whether the window or the
        // picture in it was wrong.
        EXPECT_EQ(grab->w, c.size.w);
        EXPECT_EQ(grab->h, c.size.h);
        EXPECT_TRUE(picture) << "a picture of act one, letterboxed at 4:3";
        server_->request_close(window);
        const ChildResult result = child->wait(15s);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST(ShowCommandLine, HelpVersionAndMistakesAnswerWithoutAWindow) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // the start of standard output
        const char* err;  // part of standard error
    };
    // An empty text matches anything, so for a successful run the empty standard error is demanded
    // separately below. Mistakes end with 2, help and version with 0.
    const Case cases[] = {
        {{"--help"}, 0, "Plays the show in a window", ""},
        {{"--version"}, 0, "vozizora ", ""},
        {{"--frobnicate"}, 2, "", "vozizora: not expected: --frobnicate (see --help)\n"},
        {{"--volume", "loud"}, 2, "", "vozizora: --volume: 'loud'"},
        {{"--scaling"}, 2, "", "--scaling"},
    };
    for (const Case& c : cases) {
        ChildOptions options;
        // No display: whatever answers did so before trying to open a window.
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LSAN_OPTIONS", lsan_options}};
        Child child(VOZIZORA_EXE, c.args, options);
        const ChildResult result = child.wait(15s);
        ASSERT_FALSE(result.timed_out) << c.args[0];
        EXPECT_TRUE(result.exited) << c.args[0];
        EXPECT_EQ(result.status, c.status) << c.args[0] << ": " << result.err;
        // Compares the beginning only, because the help goes on and the version is followed by its
        // number.
        EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << c.args[0] << ": " << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.args[0] << ": " << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.err, "") << c.args[0];
        } else {
            // The first line break must also be the last character, which makes the output exactly
            // one line. An empty output would slip through, as both sides then wrap to the same
            // value; the check on the ending catches it.
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
            EXPECT_TRUE(result.err.ends_with(" (see --help)\n")) << result.err;
        }
    }
}

TEST(ShowCommandLine, HelpOrVersionThatCannotBeWrittenFailWithAMessage) {
    // A full device of the test's own, as /dev/full is (char 1, 7).
    const std::string full = ::testing::TempDir() + "vozizora_full_" + std::to_string(getpid());
    // mknod fails if the name already exists, so a leftover node is removed first.
    std::remove(full.c_str());
    // Making a device node takes privileges that an ordinary user lacks, so the test is skipped
    // there and not failed.
    if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    struct Case {
        const char* arg;
        std::string stdout_file;
        StdoutMode mode;
    };
    const Case cases[] = {
        {"--help", full, StdoutMode::pipe},
        {"--version", full, StdoutMode::pipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        ChildOptions options;
        options.environment = {{"DISPLAY", std::nullopt}, {"LSAN_OPTIONS", lsan_options}};
        // Each write to this device fails with "no space left". The program must notice that
        // although opening the file succeeded.
        options.stdout_file = c.stdout_file;
        options.stdout_mode = c.mode;
        const ChildResult result = Child(VOZIZORA_EXE, {c.arg}, options).wait(15s);
        EXPECT_TRUE(result.exited);
        // The same status as for output lost at the end of the show, and the message begins the
        // same way.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("vozizora: cannot write to standard output: ", 0), 0u)
            << result.err;
    }
    std::remove(full.c_str());
}

TEST(ShowCommandLine, SettingsAreWrittenOnlyWhenAskedAndReadAtTheNextStart) {
    const std::filesystem::path config = std::filesystem::path(::testing::TempDir()) /
                                         ("vozizora_config_" + std::to_string(getpid()));
    std::filesystem::remove_all(config);
    const std::filesystem::path file = config / "vozizora/vozizora.conf";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;                   // part of standard error
        std::optional<std::string> saved;  // the file afterwards; nullopt: none
    };
    // The rows build on each other through one settings folder. Without a display each run ends
    // with status 1, which also shows that settings are saved before the window is opened. The
    // third row's --mute lasts for that run alone; the fourth adds it to the scaling and volume
    // saved before.
    const Case cases[] = {
        {"options alone write nothing",
         {"--volume", "30"},
         1,
         "cannot open a window",
         std::nullopt},
        {"--save-settings writes them",
         {"--volume", "30", "--scaling", "nearest", "--save-settings"},
         1,
         "settings saved in",
         "# vozizora's settings, written by --save-settings\nscaling = nearest\nvolume = 30\n"},
        {"read back and left alone",
         {"--mute"},
         1,
         "cannot open a window",
         "# vozizora's settings, written by --save-settings\nscaling = nearest\nvolume = 30\n"},
        {"saved over the saved ones",
         {"--mute", "--save-settings"},
         1,
         "settings saved in",
         "# vozizora's settings, written by --save-settings\nscaling = nearest\nvolume = 30\n"
         "mute = true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"XDG_CONFIG_HOME", config.string()},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LSAN_OPTIONS", lsan_options}};
        Child child(VOZIZORA_EXE, c.args, options);
        const ChildResult result = child.wait(15s);
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Looks at the folder and not just the file: a run that was not asked to save may not even
        // create the place for it.
        if (!c.saved) {
            EXPECT_FALSE(std::filesystem::exists(config)) << "nothing written at all";
            continue;
        }
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text, *c.saved);
    }

    // Whatever the file holds, the program starts: a bad line is skipped
    // with a warning naming the file and the line, an unreadable file is one
    // warning and the defaults.
    struct Broken {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing and get the path as an
        // argument.
        void (*make)(const std::filesystem::path& file);
        const char* warning;
    };
    // A FIFO is the hard case: opening one for reading waits for a writer, and none comes here.
    // The program must look at the kind of file first, or the run would time out.
    const Broken broken_files[] = {
        {"a bad line",
         [](const std::filesystem::path& f) {
             std::ofstream(f) << "volume = 30\nscaling = wide\n";
         },
         ": line 2: --scaling: 'wide' is not sharp, integer or nearest; skipped\n"},
        {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         ": not a regular file; the defaults are used\n"},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
         ": not a regular file; the defaults are used\n"},
    };
    for (const Broken& b : broken_files) {
        SCOPED_TRACE(b.name);
        // Clears whatever kind of thing the row before put there, folder included. The folder
        // around it was made by the saving runs above and is needed by `make`.
        std::filesystem::remove_all(file);
        b.make(file);
        ChildOptions options;
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"XDG_CONFIG_HOME", config.string()},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LSAN_OPTIONS", lsan_options}};
        const ChildResult result = Child(VOZIZORA_EXE, {}, options).wait(15s);
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1) << "it went on to open the window: " << result.err;
        // The warning must come first on standard error and name the file in full. The message
        // about the missing display may follow it.
        EXPECT_EQ(result.err.rfind("vozizora: " + file.string() + b.warning, 0), 0u) << result.err;
    }
    std::filesystem::remove_all(config);
}

TEST(ShowWithoutADisplay, SaysSoInOneLineOfItsOwnAndFails) {
    const std::string folder =
        ::testing::TempDir() + "vozizora_runtime_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // Stands in for a runtime folder that exists but is an ordinary file.
    const std::string file = folder + "/not-a-folder";
    std::ofstream(file) << "x";
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
    };
    // Every way the runtime folder can fail to lead to a display has to end in the same single
    // line, also the last one, where the folder itself is fine.
    const Case cases[] = {
        {"XDG_RUNTIME_DIR unset", std::nullopt},
        {"XDG_RUNTIME_DIR empty", ""},
        {"XDG_RUNTIME_DIR relative", "run/user"},
        {"XDG_RUNTIME_DIR missing", folder + "/missing"},
        {"XDG_RUNTIME_DIR a file", file},
        {"XDG_RUNTIME_DIR a folder with no display in it", folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildOptions options;
        options.environment = {
            {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt}, {"XDG_RUNTIME_DIR", c.runtime_dir},
            {"SDL_AUDIODRIVER", "dummy"},      {"LSAN_OPTIONS", lsan_options}};
        Child child(VOZIZORA_EXE, {}, options);
        const ChildResult result = child.wait(15s);
        ASSERT_FALSE(result.timed_out);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // Nothing of SDL's or its libraries' before it: the one line is ours.
        const std::string ours = "vozizora: cannot open a window: no display found (";
        EXPECT_EQ(result.err.rfind(ours, 0), 0u) << result.err;
        // Together with the check on the beginning, this leaves room for exactly one line, which
        // starts with the program's own words.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
    std::filesystem::remove_all(folder);
}

TEST(ShowWithoutADisplay, WaylandIsReachableOnlyThroughAFolderOrAnAbsoluteName) {
    const std::string folder = ::testing::TempDir();
    const std::string file = folder + "vozizora_reachable_" + std::to_string(getpid());
    // Created so that the row using it fails for being a file and not for being absent.
    std::ofstream(file) << "x";
    struct Case {
        const char* runtime_dir;
        const char* wayland_display;
        bool reachable;
    };
    // The pointers lead into `folder` and `file`, which outlive the table. An existing folder is
    // enough even when no display name is given, and an absolute name needs no folder. No socket
    // is made in this test, so the answer rests on the two values and the folder, not on a
    // compositor that replies.
    const Case cases[] = {
        {nullptr, nullptr, false},           {"", "wayland-0", false},
        {"relative", "wayland-0", false},    {"/no/such/folder", "wayland-0", false},
        {file.c_str(), "wayland-0", false},  {folder.c_str(), nullptr, true},
        {folder.c_str(), "wayland-0", true}, {nullptr, "/run/user/1000/wayland-0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wayland_reachable(c.runtime_dir, c.wayland_display), c.reachable)
            << (c.runtime_dir ? c.runtime_dir : "(unset)") << ", "
            << (c.wayland_display ? c.wayland_display : "(unset)");
    std::remove(file.c_str());
}

}  // namespace
}  // namespace vz
