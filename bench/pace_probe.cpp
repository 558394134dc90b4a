// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed show's pace and CPU use, act by act, on the real platform as a
// user starts it; or, with --bare, the least any window of the show can cost:
// one 320x200 texture filled through a palette, stretched to 960x720 and
// presented 70.086 times a second. Run by pace.sh under Xvfb.
//   vozizora_pace [--path automatic|renderer|framebuffer] [--xserver PID]
//   vozizora_pace --bare SECONDS [--xserver PID]
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/abort.h"
#include "driver/demo.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/vga_timeline.h"
#include "sound/drone.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and system time together, summed over the threads of this process, so work done on helper
// threads counts too.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds another process (the X server) has used, 0 without one.
double cpu_seconds_of(int pid) {
    if (pid <= 0) return 0.0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command's name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one. A file that could not be opened leaves the text empty,
    // finds none and gives 0.
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) return 0.0;
    // After the command's name: state is field 3, utime 14 and stime 15.
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // The counter carries the stat file's own field numbers, the first word read being field 3. If
    // the text ends early, the times not reached stay 0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks make 2.5 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A reading of the clocks at one moment; a printed row is the difference of two. The frame count
// is also the index, in the list of frame starts, of the first frame to begin after the mark.
struct Mark {
    Clock::time_point wall;
    double cpu = 0.0;
    double x_cpu = 0.0;
    std::size_t frames = 0;
};

// Passes everything to the real platform and notes the moment each wait for
// the retrace returns.
class TimedPlatform final : public vz::Platform {
public:
    // Room for about 233 seconds of frames at 70.086 a second, so the list does not reallocate in
    // the middle of a timed act before that.
    explicit TimedPlatform(vz::Platform& inner) : inner_(inner) { frame_starts_.reserve(16384); }

    void set_video_mode(std::uint8_t mode) override { inner_.set_video_mode(mode); }
    void load_dac(std::uint8_t start, int count, const std::uint8_t* components) override {
        inner_.load_dac(start, count, components);
    }
    bool retrace_active() override {
        const bool active = inner_.retrace_active();
        // The show may poll many times within one retrace, so a frame start is noted just on the
        // change from inactive to active. Polls giving no, yes, yes, no, yes record two starts.
        if (active && !was_active_) frame_starts_.push_back(Clock::now());
        was_active_ = active;
        return active;
    }
    vz::Surface& screen() override { return inner_.screen(); }
    std::uint8_t read_scan_code() override { return inner_.read_scan_code(); }
    void fm_select(std::uint8_t reg) override { inner_.fm_select(reg); }
    void fm_data(std::uint8_t value) override { inner_.fm_data(value); }
    std::uint8_t fm_status() override { return inner_.fm_status(); }
    std::span<const std::uint8_t, vz::font_bytes> system_font() override {
        return inner_.system_font();
    }
    void print_text(const char* text) override { inner_.print_text(text); }
    void exit_program(std::uint8_t status) override { inner_.exit_program(status); }

    const std::vector<Clock::time_point>& frame_starts() const { return frame_starts_; }

private:
    vz::Platform& inner_;
    std::vector<Clock::time_point> frame_starts_;
    // Starts true so that a retrace already under way at the first poll is not counted: its
    // beginning was missed.
    bool was_active_ = true;
};

void print_row(const char* name, const Mark& from, const Mark& to,
               const std::vector<Clock::time_point>& starts) {
    const double wall = std::chrono::duration<double>(to.wall - from.wall).count();
    const double period = std::chrono::duration<double>(vz::frame_start(1)).count();
    double longest = 0.0;
    int late = 0;
    // A gap needs the start before it, so the first frame ever has none. For a later act the gap
    // from the previous act's last frame counts here: marks at 100 and 200 frames give 100 gaps,
    // marks at 0 and 100 give 99.
    const std::size_t first = std::max<std::size_t>(from.frames, 1);
    for (std::size_t i = first; i < to.frames; ++i) {
        const double gap = std::chrono::duration<double>(starts[i] - starts[i - 1]).count();
        longest = std::max(longest, gap);
        // Late means over one and a half periods, about 21.4 ms against the usual 14.27 ms.
        if (gap > 1.5 * period) ++late;
    }
    // Spans the same gaps as the loop above, so the rate is gaps over time, not frames over time.
    // With no gap the index to.frames - 1 is not used, which matters when no frame was recorded.
    const double span =
        to.frames > first
            ? std::chrono::duration<double>(starts[to.frames - 1] - starts[first - 1]).count()
            : 0.0;
    const double fps = span > 0.0 ? double(to.frames - first) / span : 0.0;
    // CPU shares are of one core, so several busy threads can pass 100%.
    std::printf("%-6s frames %5zu  fps %8.4f  longest %6.2f ms  late %3d  cpu %6.2f%%  x %6.2f%%\n",
                name, to.frames - from.frames, fps, longest * 1e3, late,
                (to.cpu - from.cpu) / wall * 100.0, (to.x_cpu - from.x_cpu) / wall * 100.0);
}

int play_show(vz::RenderPath path, int xserver) {
    vz::WindowSettings settings;
    settings.render_path = path;
    std::unique_ptr<vz::SdlPlatform> platform;
    try {
        platform = std::make_unique<vz::SdlPlatform>(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vozizora_pace: cannot open a window: %s\n", error.what());
        return 1;
    }
    TimedPlatform timed(*platform);
    auto show = std::make_unique<vz::Show>(timed);
    // Captures by reference, so each call sees the frame count as it stands then.
    const auto mark = [&] {
        return Mark{Clock::now(), cpu_seconds(), cpu_seconds_of(xserver),
                    timed.frame_starts().size()};
    };
    // demo_main's own steps, with a mark between the acts.
    std::vector<Mark> marks;
    void (*const acts[])(vz::Show&) = {vz::act_one, vz::act_two, vz::act_three, vz::act_four};
    try {
        // Setup runs before the first mark, which keeps its time out of act 1 and of the whole
        // show's row.
        vz::opl_silence(timed);
        show->raster.draw_target = &show->raster.main_surface;
        timed.set_video_mode(0x13);
        vz::start_drone(timed);
        marks.push_back(mark());
        for (auto act : acts) {
            act(*show);
            marks.push_back(mark());
        }
    } catch (const vz::ShowAborted&) {
        // Closes the act that was cut short. An abort in act 3 leaves four marks, hence three
        // rows, the last one partial.
        marks.push_back(mark());
    }
    vz::shutdown(timed);
    std::printf("\npath   %s\n", platform->uses_framebuffer() ? "framebuffer" : "renderer");
    const char* names[] = {"act 1", "act 2", "act 3", "act 4"};
    for (std::size_t i = 1; i < marks.size(); ++i)
        print_row(names[i - 1], marks[i - 1], marks[i], timed.frame_starts());
    print_row("show", marks.front(), marks.back(), timed.frame_starts());
    std::printf("audio latency %.1f ms at most (estimate from the device buffer)\n",
                platform->audio_latency_seconds() * 1e3);
    return platform->exit_status();
}

// The bare loop: the cheapest exact presentation SDL itself offers.
int bare_loop(double seconds, int xserver) {
    // Must be set before the window is made; it keeps SDL from putting the window's surface on
    // screen through 3D acceleration.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("vozizora bare loop", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 960, 720, 0);
    // Each step is tried only if the one before it worked, so the single null test below catches a
    // failure of any of the three.
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer != nullptr
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                   SDL_TEXTUREACCESS_STREAMING, 320, 200)
                               : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "vozizora_pace: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<std::uint8_t> indices(64000);
    std::uint32_t palette[256];
    // A grey ramp: index 128 becomes 0x808080.
    for (int i = 0; i < 256; ++i) palette[i] = std::uint32_t(i) * 0x010101u;
    std::vector<Clock::time_point> starts;
    const auto begin = Clock::now();
    const Mark from{begin, cpu_seconds(), cpu_seconds_of(xserver), 0};
    for (std::int64_t frame = 1;; ++frame) {
        // Due times are counted from the beginning, not from the last frame, so one late frame
        // does not shift the later ones; after a stall the sleeps return at once until the loop
        // has caught up.
        const auto due =
            begin + std::chrono::duration_cast<Clock::duration>(vz::frame_start(frame));
        if (due - begin > std::chrono::duration<double>(seconds)) break;
        std::this_thread::sleep_until(due);
        starts.push_back(Clock::now());
        SDL_Event event;
        while (SDL_PollEvent(&event)) {}
        // The pattern moves on by one index a frame, wrapping at 256, so no pixel keeps its value
        // from one frame to the next.
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i + frame);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) break;
        for (int y = 0; y < 200; ++y) {
            // The pitch is in bytes and may exceed 320 * 4, so the row is found by bytes before
            // the cast to pixels.
            auto* row =
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < 320; ++x) row[x] = palette[indices[y * 320 + x]];
        }
        SDL_UnlockTexture(texture);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    // Read before the teardown, whose cost stays out of the row.
    const Mark to{Clock::now(), cpu_seconds(), cpu_seconds_of(xserver), starts.size()};
    std::printf("\npath   bare loop\n");
    print_row("bare", from, to, starts);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vz::RenderPath path = vz::RenderPath::automatic;
    int xserver = 0;
    double bare = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--path" && value == "renderer")
            path = vz::RenderPath::renderer;
        else if (option == "--path" && value == "framebuffer")
            path = vz::RenderPath::framebuffer;
        else if (option == "--path" && value == "automatic")
            path = vz::RenderPath::automatic;
        else if (option == "--xserver")
            xserver = std::atoi(value.c_str());
        else if (option == "--bare")
            bare = std::atof(value.c_str());
        else {
            // Also reached by --path with a value other than the three known ones.
            std::fprintf(stderr, "vozizora_pace: unknown %s %s\n", option.c_str(), value.c_str());
            return 2;
        }
    }
    return bare > 0.0 ? bare_loop(bare, xserver) : play_show(path, xserver);
}
