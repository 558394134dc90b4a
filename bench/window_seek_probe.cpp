// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking in the real window, timed: 200 seeks to random frames, each from its
// key's press to the frame sought on screen (and from the moment the seek
// leaves the show), as percentiles; then Shift+-> held for three seconds at the
// keyboard's repeat rate, the seeks carried out a second, and whether any
// frame came late in the two seconds after the key is let go. Each seek's
// show comes from the parked show before its frame (every show parked before
// the first seek), or with --from-frame-one is played unseen from frame 1.
// Run by window_seek.sh under Xvfb on two cores.
//   vozizora_window_seek_probe [--seeks N] [--seed S] [--from-frame-one]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/sdl/frame_clock.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/vga_timeline.h"
#include "window_seeks.h"

namespace {

using vz::Nanos;

Nanos steady_now() {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

// The steady clock, with a look at the window at every reading.
class WatchedClock final : public vz::FrameClock {
public:
    std::function<void(Nanos)> on_read;
    Nanos now() override {
        const Nanos t = steady_now();
        if (on_read) on_read(t);
        return t;
    }
    void sleep_until(Nanos when) override { vz::steady_frame_clock().sleep_until(when); }
};

// The window's seeks, sent instead to the frame the probe chose, and timed.
class Redirected final : public vz::SeekHandler {
public:
    explicit Redirected(vz::window::WindowSeeks& seeks) : seeks_(seeks) {}
    std::uint32_t target = 0;  // 0: as the key asked
    Nanos left{};              // when the last seek left the show
    std::uint32_t sought = 0;

    vz::ShowOutline outline() const override { return seeks_.outline(); }
    std::string moment_note(std::uint32_t frame) const override {
        return seeks_.moment_note(frame);
    }
    [[noreturn]] void leave_for(std::uint32_t frame) override {
        sought = target != 0 ? target : frame;
        left = steady_now();
        seeks_.leave_for(sought);
    }
    bool drone_ready(std::uint32_t frame) const override { return seeks_.drone_ready(frame); }
    void drone_at(std::uint32_t frame, vz::FmChip::State& state) override {
        seeks_.drone_at(frame, state);
    }

private:
    vz::window::WindowSeeks& seeks_;
};

SDL_Event key(SDL_Scancode code, bool pressed, bool repeat, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    return event;
}

double ms(Nanos t) { return std::chrono::duration<double, std::milli>(t).count(); }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p / 100.0 * values.size()));
    return values[i];
}

}  // namespace

int main(int argc, char** argv) {
    int seeks_wanted = 200;
    unsigned seed = 1;
    bool from_frame_one = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--from-frame-one") == 0) from_frame_one = true;
        if (i + 1 == argc) break;
        if (std::strcmp(argv[i], "--seeks") == 0) seeks_wanted = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = unsigned(std::atoi(argv[++i]));
    }
    WatchedClock clock;
    vz::WindowSettings settings;
    vz::SdlPlatform platform(settings, clock);
    vz::window::WindowSeeks seeks;
    Redirected redirect(seeks);
    // Seeks from the start would find the chip's states still being made,
    // and the shows not yet parked.
    if (!from_frame_one) seeks.park_shows(platform.system_font());
    seeks.wait_until_built();

    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> any_frame(1, vz::show_frames);
    enum class Phase { settle, random, scrub, after, done } phase = Phase::settle;
    std::vector<double> from_key, from_leaving;
    Nanos pressed{}, phase_start{}, last_repeat{}, last_frame_at{};
    std::int64_t last_frame = 0;
    std::uint32_t awaited = 0;
    int scrub_seeks = 0, frames_after = 0, late_after = 0;
    double worst_after = 0;
    const Nanos period = vz::frame_start(1);

    std::vector<double> replay;  // from leaving the show to the frame's start
    bool replaying = false;
    clock.on_read = [&](Nanos t) {
        if (replaying) {
            replay.push_back(ms(t - redirect.left));
            replaying = false;
        }
        const std::int64_t frame = platform.frame_on_screen();
        const bool new_frame = frame != last_frame;
        if (new_frame) {
            if (phase == Phase::after && last_frame_at != Nanos{} && frame == last_frame + 1) {
                ++frames_after;
                const double gap = ms(t - last_frame_at);
                worst_after = std::max(worst_after, gap);
                if (t - last_frame_at > period + period / 2) ++late_after;
            }
            last_frame = frame;
            last_frame_at = t;
        }
        switch (phase) {
            case Phase::settle:
                if (frame >= 10) phase = Phase::random;
                break;
            case Phase::random:
                if (awaited != 0) {
                    if (frame != awaited) break;
                    from_key.push_back(ms(t - pressed));
                    from_leaving.push_back(ms(t - redirect.left));
                    awaited = 0;
                    phase_start = t;
                    break;
                }
                if (t - phase_start < 3 * period) break;  // a few frames between seeks
                if (int(from_key.size()) == seeks_wanted) {
                    phase = Phase::scrub;
                    // From the start, so that three seconds of Shift+-> (1 s
                    // a seek) stay within the show.
                    redirect.target = 1;
                    SDL_Event e = key(SDL_SCANCODE_RIGHT, true, false, KMOD_LSHIFT);
                    SDL_PushEvent(&e);
                    phase_start = t;
                    last_repeat = t;
                    break;
                }
                do awaited = any_frame(random);
                while (awaited == std::uint32_t(frame));
                redirect.target = awaited;
                pressed = t;
                for (SDL_Event e :
                     {key(SDL_SCANCODE_RIGHT, true, false), key(SDL_SCANCODE_RIGHT, false, false)})
                    SDL_PushEvent(&e);
                break;
            case Phase::scrub:
                if (redirect.target != 0 && frame == 1) redirect.target = 0;
                // The keyboard's repeat: 30 a second.
                if (t - last_repeat >= std::chrono::milliseconds(33)) {
                    SDL_Event e = key(SDL_SCANCODE_RIGHT, true, true, KMOD_LSHIFT);
                    SDL_PushEvent(&e);
                    last_repeat = t;
                }
                if (t - phase_start >= std::chrono::seconds(3)) {
                    SDL_Event e = key(SDL_SCANCODE_RIGHT, false, false, KMOD_LSHIFT);
                    SDL_PushEvent(&e);
                    phase = Phase::after;
                    phase_start = t;
                    frames_after = late_after = 0;
                    last_frame_at = Nanos{};
                }
                break;
            case Phase::after:
                if (t - phase_start >= std::chrono::seconds(2)) {
                    phase = Phase::done;
                    SDL_Event e = key(SDL_SCANCODE_ESCAPE, true, false);
                    SDL_PushEvent(&e);
                }
                break;
            case Phase::done:
                break;
        }
    };

    struct Counting final : vz::SeekHandler {
        Redirected& inner;
        int& count;
        const Phase& phase;
        Counting(Redirected& r, int& c, const Phase& p) : inner(r), count(c), phase(p) {}
        vz::ShowOutline outline() const override { return inner.outline(); }
        std::string moment_note(std::uint32_t f) const override { return inner.moment_note(f); }
        bool* replaying = nullptr;
        [[noreturn]] void leave_for(std::uint32_t f) override {
            if (phase == Phase::scrub) ++count;
            if (phase == Phase::random) *replaying = true;
            inner.leave_for(f);
        }
        bool drone_ready(std::uint32_t f) const override { return inner.drone_ready(f); }
        void drone_at(std::uint32_t f, vz::FmChip::State& s) override { inner.drone_at(f, s); }
    } counting(redirect, scrub_seeks, phase);
    counting.replaying = &replaying;

    if (from_frame_one)
        vz::window::play_with_seeks(platform, counting, 1);
    else
        vz::window::play_with_seeks(platform, counting, seeks, 1);
    clock.on_read = nullptr;

    if (from_key.empty()) {
        std::fprintf(stderr, "no seek was timed\n");
        return 1;
    }
    std::printf("%s\n", from_frame_one ? "each seek played unseen from frame 1:"
                                       : "each seek from the parked show before its frame:");
    std::printf("seeks %zu: key to frame shown p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                from_key.size(), percentile(from_key, 50), percentile(from_key, 99),
                percentile(from_key, 100));
    std::printf(
        "           seek leaving the show to frame shown p50 %.1f ms, p99 %.1f ms, "
        "max %.1f ms\n",
        percentile(from_leaving, 50), percentile(from_leaving, 99), percentile(from_leaving, 100));
    std::printf(
        "           of which the show played unseen to its frame p50 %.1f ms, p99 %.1f "
        "ms, max %.1f ms\n",
        percentile(replay, 50), percentile(replay, 99), percentile(replay, 100));
    if (!from_frame_one)
        std::printf("           %d plays from a parked show (the seeks above and the held key's)\n",
                    seeks.parked_plays());
    std::printf("Shift+-> held 3 s (30 repeats a second): %.1f seeks a second\n",
                scrub_seeks / 3.0);
    std::printf("after letting go: %d frames in 2 s, %d late (over 1.5 frames), longest %.1f ms\n",
                frames_after, late_after, worst_after);
    return 0;
}
