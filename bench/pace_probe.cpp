// Plays the whole show on the real platform and reports its pace: when each
// frame began as the show saw it, and the CPU time the process used. Run by
// pace.sh under Xvfb.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/vga_timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything to the real platform and notes the moment each wait for
// the retrace returns.
class TimedPlatform final : public vz::Platform {
public:
    explicit TimedPlatform(vz::Platform& inner) : inner_(inner) { frame_starts_.reserve(16384); }

    void set_video_mode(std::uint8_t mode) override { inner_.set_video_mode(mode); }
    void load_dac(std::uint8_t start, int count, const std::uint8_t* components) override {
        inner_.load_dac(start, count, components);
    }
    bool retrace_active() override {
        const bool active = inner_.retrace_active();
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
    bool was_active_ = true;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    std::unique_ptr<vz::SdlPlatform> platform;
    try {
        platform = std::make_unique<vz::SdlPlatform>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vozizora_pace: cannot open a window: %s\n", error.what());
        return 1;
    }
    TimedPlatform timed(*platform);
    auto show = std::make_unique<vz::Show>(timed);
    const double cpu_before = cpu_seconds();
    const auto wall_before = Clock::now();
    vz::demo_main(*show);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const double cpu = cpu_seconds() - cpu_before;

    const auto& starts = timed.frame_starts();
    if (starts.size() < 2) return 1;
    const double period = std::chrono::duration<double>(vz::frame_start(1)).count();
    const double span = std::chrono::duration<double>(starts.back() - starts.front()).count();
    int late = 0;
    double longest = 0.0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double gap = std::chrono::duration<double>(starts[i] - starts[i - 1]).count();
        longest = std::max(longest, gap);
        if (gap > 1.5 * period) ++late;
    }
    std::printf("\nframes            %zu\n", starts.size());
    std::printf("frames per second %.4f (VGA: %.4f)\n", double(starts.size() - 1) / span,
                1.0 / period);
    std::printf("longest frame     %.2f ms; frames over 1.5 periods: %d\n", longest * 1e3, late);
    std::printf("show wall time    %.2f s\n", wall);
    std::printf("process CPU       %.2f s, %.2f s per minute of show\n", cpu, cpu / wall * 60.0);
    std::printf("audio latency     %.1f ms at most (estimate from the device buffer)\n",
                platform->audio_latency_seconds() * 1e3);
    return platform->exit_status();
}
