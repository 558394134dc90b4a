// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/drone_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "capture/timing.h"
#include "driver/demo.h"
#include "platform/headless.h"

namespace vz::capture {
namespace {

// Checks how many samples a track renders up to a given frame, and what the register writes of a
// whole show sound like. play_show runs the demo on a headless machine and logs its writes by
// frame; drone_audio replays that log into a track, and peak and magnitude_at measure the sound. A
// write affects only what is rendered after it, so the order of the two calls matters.
TEST(DroneTrack, RendersToTheSampleWhereEachFrameEnds) {
    struct Case {
        const char* what;
        // Frame numbers to reach, not counts to add up: {1, 2, 3} gives 709, 709 and 710 samples,
        // 2128 in all, as each end is rounded down on its own.
        std::vector<std::uint32_t> calls;
        std::uint64_t total;  // 49716 samples a second at 125875/1796 frames a second
    };
    const Case cases[] = {
        {"one frame", {1}, 709},
        {"nothing, then one frame", {0, 1}, 709},
        {"frame by frame", {1, 2, 3}, 2128},
        {"the same frame twice", {2, 2}, 1418},
        {"a second at once, then one more frame", {70, 71}, 50364},
        {"a jump", {3, 700}, 496547},
    };
    for (const Case& c : cases) {
        DroneTrack track;
        std::uint64_t before = 0;
        for (std::uint32_t frames : c.calls) {
            const std::uint64_t expected = samples_through(frames, DroneTrack::rate_hz);
            // A call gives only the samples since the one before, so the second call of {2, 2} has
            // to come back empty.
            EXPECT_EQ(track.render_through(frames).size(), expected - before)
                << c.what << ": through frame " << frames;
            EXPECT_EQ(track.samples(), expected) << c.what;
            before = expected;
        }
        EXPECT_EQ(track.samples(), c.total) << c.what;
    }
}

// The register writes of a show ended by Esc, each with the frame it was made
// in: 0 for the start-up writes, made before the first frame begins.
struct ShowSound {
    std::vector<RegisterWrite> writes;
    std::vector<std::size_t> made_before;  // [n]: writes made before frame n began
    std::uint32_t last_frame = 0;
};

ShowSound play_show(std::uint32_t esc_at) {
    HeadlessPc pc({{esc_at, 0x01}});
    ShowSound sound;
    // Frames count from 1, so this filler for frame 0 makes the index the frame number.
    sound.made_before.push_back(0);
    pc.set_observer([&](std::uint32_t, const Surface&, const Dac&) {
        sound.made_before.push_back(pc.register_writes().size());
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    pc.set_observer(nullptr);
    sound.writes = pc.register_writes();
    sound.last_frame = pc.frames();
    return sound;
}

// Plays the writes into a track the way a capture does: each frame's writes
// after the sound up to that frame, the shutdown writes after the last frame.
std::vector<float> drone_audio(const ShowSound& sound) {
    DroneTrack track;
    std::vector<float> audio;
    std::size_t next = 0;
    auto apply_until = [&](std::size_t end) {
        for (; next < end; ++next) track.write(sound.writes[next].first, sound.writes[next].second);
    };
    for (std::uint32_t frame = 1; frame <= sound.last_frame; ++frame) {
        // For frame 1 this renders through frame 0, which is no samples, so the start-up writes
        // come before the first sample.
        const auto part = track.render_through(frame - 1);
        audio.insert(audio.end(), part.begin(), part.end());
        // Writes made during frame n lie before made_before[n + 1], so they are first heard in
        // frame n + 1.
        apply_until(sound.made_before[frame]);
    }
    const auto part = track.render_through(sound.last_frame);
    audio.insert(audio.end(), part.begin(), part.end());
    apply_until(sound.writes.size());
    return audio;
}

float peak(std::span<const float> samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::abs(s));
    return p;
}

TEST(DroneTrack, WritesSoundOnlyFromTheirFrame) {
    const ShowSound show = play_show(100);
    const std::size_t startup = show.made_before.at(1);
    ASSERT_GT(startup, 0u);

    DroneTrack track;
    EXPECT_EQ(peak(track.render_through(20)), 0.0f) << "silence before any write";
    for (std::size_t i = 0; i < startup; ++i)
        track.write(show.writes[i].first, show.writes[i].second);
    EXPECT_EQ(track.samples(), samples_through(20, DroneTrack::rate_hz)) << "writes render nothing";
    EXPECT_GT(peak(track.render_through(40)), 0.05f) << "the drone sounds from the next frame";
}

// Hann-windowed magnitude of `samples` at `hz`, relative to a full-scale sine.
double magnitude_at(std::span<const float> samples, double hz) {
    const double w = 2 * std::numbers::pi * hz / DroneTrack::rate_hz;
    const double n = double(samples.size());
    double re = 0.0, im = 0.0, window_sum = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        re += window * samples[i] * std::cos(w * double(i));
        im -= window * samples[i] * std::sin(w * double(i));
        window_sum += window;
    }
    // A sine of amplitude A sums to about A * window_sum / 2, hence the factor 2. Empty input
    // would divide zero by zero.
    return 2 * std::hypot(re, im) / window_sum;
}

TEST(DroneTrack, TheShowsDroneHasItsPartialsOnMultiplesOfTheModulator) {
    const ShowSound show = play_show(300);
    const std::vector<float> audio = drone_audio(show);
    ASSERT_EQ(audio.size(), samples_through(show.last_frame, DroneTrack::rate_hz));

    // F-number 430, block 1: the modulator (multiplier 1/2) at 430 * 49716 / 2^20 Hz,
    // the carrier (multiplier 3) at six times that.
    constexpr double modulator_hz = 430.0 * 49716.0 / 1048576.0;
    // Skips half a second, then takes 131072 samples, about 2.6 s. The span checks no bounds:
    // 24858 + 131072 samples need a show of at least 220 frames. Bins are then about 0.4 Hz apart,
    // while the points between partials lie 10.2 Hz from them.
    const std::span<const float> steady(audio.data() + DroneTrack::rate_hz / 2, 1 << 17);
    double on_partials = 0.0, between = 0.0, odd_partials = 0.0;
    for (int k = 1; k <= 16; ++k) {
        const double on = std::pow(magnitude_at(steady, k * modulator_hz), 2);
        on_partials += on;
        // The channel frequency is twice the modulator's, about 40.8 Hz against 20.4, so a tone
        // repeating at that rate would have energy at even k only.
        if (k % 2 == 1) odd_partials += on;
        between += std::pow(magnitude_at(steady, (k + 0.5) * modulator_hz), 2);
    }
    EXPECT_GT(on_partials, 1000 * between) << "the energy lies on the partials";
    EXPECT_GT(odd_partials, 0.1 * on_partials) << "the tone repeats at the modulator's rate, "
                                                  "not at the channel frequency";
}

}  // namespace
}  // namespace vz::capture
