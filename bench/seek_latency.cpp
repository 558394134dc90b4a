// SPDX-License-Identifier: GPL-3.0-or-later
// How long a seek takes: the show played unseen up to a frame, from frame 1
// and from the parked show nearest before it, and the drone's chip set there
// from the nearest state, for random frames over the whole show; and what the
// chip's states and the parked shows cost to make and keep.
//   vozizora_seek_latency [SEEKS]     (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "platform/headless.h"
#include "platform/system_font_data.h"
#include "seek/drone_timeline.h"
#include "seek/fast_forward.h"
#include "seek/show_parking.h"
#include "seek/when.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Reached {};

// A live machine that takes the show only up to its first retrace: there
// the seek has done its work.
class Arrival final : public vz::Platform {
public:
    void set_video_mode(std::uint8_t) override {}
    void load_dac(std::uint8_t, int, const std::uint8_t*) override {}
    bool retrace_active() override { throw Reached{}; }
    vz::Surface& screen() override { return screen_; }
    std::uint8_t read_scan_code() override { return 0; }
    void fm_select(std::uint8_t) override {}
    void fm_data(std::uint8_t) override {}
    std::uint8_t fm_status() override { return 0; }
    std::span<const std::uint8_t, vz::font_bytes> system_font() override {
        return std::span<const std::uint8_t, vz::font_bytes>(vz::vga_font_866);
    }
    void print_text(const char*) override {}
    void exit_program(std::uint8_t) override {}

private:
    vz::Surface screen_{};
};

// Resident memory of the process now, from /proc.
std::size_t resident_bytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * std::size_t(sysconf(_SC_PAGESIZE)) : 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const int seeks = argc > 1 ? std::atoi(argv[1]) : 200;
    auto start = Clock::now();
    vz::seek::DroneTimeline timeline(vz::seek::show_writes());
    const double writes_ms = ms(Clock::now() - start);
    start = Clock::now();
    timeline.build();
    const double build_ms = ms(Clock::now() - start);

    std::mt19937 random(1);
    std::uniform_int_distribution<std::uint32_t> frames(1, vz::show_frames);
    std::vector<double> picture, sound, both;
    Arrival live;
    vz::FmChip chip;
    for (int i = 0; i < seeks; ++i) {
        const std::uint32_t frame = frames(random);
        start = Clock::now();
        {
            vz::seek::FastForward machine(live, frame);
            auto show = std::make_unique<vz::Show>(machine);
            try {
                vz::demo_main(*show);
            } catch (const Reached&) {}
        }
        const auto shown = Clock::now();
        timeline.seek(chip, frame);
        const auto sounded = Clock::now();
        picture.push_back(ms(shown - start));
        sound.push_back(ms(sounded - shown));
        both.push_back(ms(sounded - start));
    }
    // The same frames from the parked shows, each seek once every show is
    // parked again (the window's seeks come no quicker than that but for a
    // held key).
    const std::size_t resident_before = resident_bytes();
    start = Clock::now();
    vz::seek::ShowParking parking;
    parking.start(std::span<const std::uint8_t, vz::font_bytes>(vz::vga_font_866));
    parking.wait_until_parked();
    const double park_ms = ms(Clock::now() - start);
    const std::size_t parked_bytes = parking.parked_bytes();
    const std::size_t resident_parked = resident_bytes() - resident_before;
    std::vector<double> parked;
    random.seed(1);
    for (int i = 0; i < seeks; ++i) {
        const std::uint32_t frame = frames(random);
        parking.wait_until_parked();
        start = Clock::now();
        try {
            if (auto show = parking.claim(frame)) {
                show->play_on(live, frame);
            } else {
                vz::seek::FastForward machine(live, frame);
                auto fresh = std::make_unique<vz::Show>(machine);
                vz::demo_main(*fresh);
            }
        } catch (const Reached&) {}
        parked.push_back(ms(Clock::now() - start));
    }
    parking.stop();

    // The yardstick: the whole show on the headless PC, no observer.
    std::vector<double> whole;
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        vz::HeadlessPc pc;
        auto show = std::make_unique<vz::Show>(pc);
        vz::demo_main(*show);
        whole.push_back(ms(Clock::now() - start));
    }
    std::printf("%d seeks to random frames of 1..%u\n", seeks, vz::show_frames);
    std::printf("%-34s %9s %9s %9s\n", "", "p50 ms", "p99 ms", "max ms");
    const auto row = [](const char* what, const std::vector<double>& v) {
        std::printf("%-34s %9.2f %9.2f %9.2f\n", what, percentile(v, 0.5), percentile(v, 0.99),
                    percentile(v, 1.0));
    };
    row("picture: played unseen from frame 1", picture);
    row("picture: from the parked show", parked);
    row("sound: the chip from its state", sound);
    row("seek: both, one after the other", both);
    row("the whole show, headless (5 runs)", whole);
    std::printf(
        "chip states: %zu every %u frames, %zu bytes each, %.1f MiB; made in %.0f ms "
        "(the show's writes in %.0f ms)\n",
        timeline.states_made(), vz::seek::DroneTimeline::snapshot_every, sizeof(vz::FmChip::State),
        double(timeline.state_bytes()) / (1 << 20), build_ms, writes_ms);
    std::printf(
        "parked shows: %zu every %u frames, %.1f MiB (%.1f MiB more resident); made in %.0f ms\n",
        vz::seek::ShowParking::checkpoint_count, vz::seek::ShowParking::checkpoint_every,
        double(parked_bytes) / (1 << 20), double(resident_parked) / (1 << 20), park_ms);
}
