// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "capture/capture_error.h"
#include "capture/timing.h"

namespace vz::capture {
namespace {

// Checks that resampling from the chip's rate gives the exact number of samples asked for, leaves
// a sine's frequency and phase alone, and refuses impossible arguments. The resample helper feeds
// a resampler in pushes of one frame's samples and then calls finish once with the total, which
// trims or pads the end. Each run takes a new resampler, since finish closes the stream.
constexpr int chip_rate = 49716;

// Pushes `input` one frame's share at a time, as a capture does, and returns
// the whole output, finished at `total` samples.
std::vector<float> resample(Resampler& resampler, const std::vector<float>& input,
                            std::uint64_t total) {
    std::vector<float> output;
    std::uint64_t pushed = 0;
    for (std::uint32_t frame = 1; pushed < input.size(); ++frame) {
        // A push is 709 or 710 samples; the last is cut to what remains. Empty input skips the
        // loop, so finish alone makes the output.
        const std::uint64_t end =
            std::min<std::uint64_t>(samples_through(frame, chip_rate), input.size());
        const auto out = resampler.push({input.data() + pushed, end - pushed});
        output.insert(output.end(), out.begin(), out.end());
        pushed = end;
    }
    const auto rest = resampler.finish(total);
    output.insert(output.end(), rest.begin(), rest.end());
    return output;
}

TEST(Resampler, GivesExactlyTheTotalAskedFor) {
    struct Case {
        const char* what;
        int out_rate;
        std::uint64_t inputs;
        // Counted at out_rate, while inputs is counted at chip_rate.
        std::uint64_t total;
    };
    const Case cases[] = {
        {"100 frames at 48 kHz", 48000, samples_through(100, chip_rate),
         samples_through(100, 48000)},
        {"100 frames at 44.1 kHz", 44100, samples_through(100, chip_rate),
         samples_through(100, 44100)},
        {"one frame", 48000, samples_through(1, chip_rate), samples_through(1, 48000)},
        // 20000 samples at 49716 Hz last 19309.68 samples at 48 kHz.
        {"the drain's last sample cut", 48000, 20000, 19309},
        {"padded with silence", 44100, 20000, 30000},
        {"no input at all", 48000, 0, 5},
        {"the same rate", chip_rate, 12345, 12345},
    };
    for (const Case& c : cases) {
        for (auto engine : {Resampler::Engine::best, Resampler::Engine::swr}) {
            Resampler resampler(chip_rate, c.out_rate, engine);
            const std::vector<float> input(c.inputs, 0.25f);
            const std::vector<float> output = resample(resampler, input, c.total);
            EXPECT_EQ(output.size(), c.total) << c.what;
            EXPECT_EQ(resampler.samples(), c.total) << c.what;
            // Whole-number division rounds down, and the 1 allows for that rounding. For 20000
            // inputs at 44.1 kHz the sound ends near 17741, so a total of 30000 must end in
            // padding.
            if (c.total > c.inputs * c.out_rate / chip_rate + 1) {
                EXPECT_EQ(output.back(), 0.0f) << c.what << ": the padding is silence";
            }
        }
    }
}

TEST(Resampler, KeepsASineAtItsFrequencyAndPhase) {
    constexpr double hz = 1000.0;
    std::vector<float> input(samples_through(100, chip_rate));
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = float(std::sin(2 * std::numbers::pi * hz * double(i) / chip_rate));

    for (int out_rate : {48000, 44100}) {
        for (auto engine : {Resampler::Engine::best, Resampler::Engine::swr}) {
            Resampler resampler(chip_rate, out_rate, engine);
            const std::vector<float> output =
                resample(resampler, input, samples_through(100, out_rate));
            // Away from the ends, where the filter sees the sine start and stop.
            double worst = 0.0;
            // Written as j + 200 because size() - 200 would wrap around on an output shorter than
            // 200 samples.
            for (std::size_t j = 200; j + 200 < output.size(); ++j) {
                const double expected = std::sin(2 * std::numbers::pi * hz * double(j) / out_rate);
                worst = std::max(worst, std::abs(output[j] - expected));
            }
            // A delay of a hundredth of a sample would already be 1.3e-3 off.
            EXPECT_LT(worst, 1e-4) << out_rate << " Hz, engine " << int(resampler.engine());
        }
    }
}

TEST(Resampler, RefusesImpossibleRatesAndTotals) {
    EXPECT_THROW(Resampler(0, 48000), CaptureError);
    EXPECT_THROW(Resampler(chip_rate, -1), CaptureError);

    Resampler resampler(chip_rate, 48000);
    const std::vector<float> input(20000, 0.25f);
    // More than 1000 samples must already be out, or finish(1000) could still be met by trimming
    // and would have no reason to throw.
    ASSERT_GT(resampler.push(input).size(), 1000u);
    EXPECT_THROW(resampler.finish(1000), std::invalid_argument) << "what is given stays given";
}

}  // namespace
}  // namespace vz::capture
