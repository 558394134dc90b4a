// SPDX-License-Identifier: GPL-3.0-or-later
// The level the drone leaves at: the volume scales the samples exactly once it
// is reached, and every change glides there within 10 ms, with no step.
#include "platform/sdl/output_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/fm/fm_chip.h"

namespace vz {
namespace {

constexpr int rate = FmChip::rate_hz;
constexpr int glide = rate / 100 + 1;  // samples from one level to any other

// A steady tone at full scale.
std::vector<float> tone(std::size_t n, std::size_t from = 0) {
    std::vector<float> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = float(std::sin(double(from + i) * 0.05));
    return samples;
}

TEST(OutputGain, TheVolumeScalesTheSamples) {
    struct Case {
        float from;
        float to;
    };
    const Case cases[] = {{1.0f, 0.5f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.3f, 0.9f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        OutputGain gain(rate, c.from);
        gain.set_target(c.to);
        std::vector<float> samples = tone(3 * glide);
        const std::vector<float> original = samples;
        gain.apply(samples);
        // Past the glide, exactly the level's multiple.
        for (std::size_t i = glide; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], original[i] * c.to) << c.from << " to " << c.to << " at " << i;
        // Through it, no jump bigger than the level's own step on the tone.
        float worst = 0.0f;
        for (std::size_t i = 1; i < samples.size(); ++i)
            worst = std::max(worst, std::abs(samples[i] - samples[i - 1]));
        EXPECT_LE(worst, 0.05f + 1.0f / (rate * 0.010f) + 1e-6f) << c.from << " to " << c.to;
        EXPECT_EQ(gain.level(), c.to);
    }
}

TEST(OutputGain, SilentOnlyWhenItGotThereAndStays) {
    OutputGain gain(rate);
    EXPECT_FALSE(gain.silent());
    gain.set_target(0.0f);
    EXPECT_FALSE(gain.silent()) << "still gliding down";
    std::vector<float> samples = tone(glide);
    gain.apply(samples);
    EXPECT_TRUE(gain.silent());
    gain.set_target(0.6f);
    EXPECT_FALSE(gain.silent());
}

}  // namespace
}  // namespace vz
