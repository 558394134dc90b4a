// SPDX-License-Identifier: GPL-3.0-or-later
// The level the chip's samples leave at. Every change (volume, mute, pause, the
// fade at the end) glides there at a fixed rate, full scale in 10 ms, so none
// of them clicks; once the level is there the samples are scaled by it exactly.
#pragma once

#include <span>

namespace vz {

class OutputGain {
public:
    static constexpr double glide_seconds = 0.010;

    explicit OutputGain(int rate_hz, float level = 1.0f)
        : step_(static_cast<float>(1.0 / (glide_seconds * rate_hz))),
          level_(level),
          target_(level) {}

    void set_target(float level) { target_ = level; }
    float target() const { return target_; }
    float level() const { return level_; }
    // Silent now and staying so.
    bool silent() const { return level_ == 0.0f && target_ == 0.0f; }

    // Silent at once, to glide up from nothing: a sound that starts afresh.
    void start_from_silence() { level_ = 0.0f; }

    void apply(std::span<float> samples) {
        if (level_ == target_) {
            if (level_ != 1.0f)
                for (float& sample : samples) sample *= level_;
            return;
        }
        for (float& sample : samples) {
            if (level_ < target_)
                level_ = target_ - level_ > step_ ? level_ + step_ : target_;
            else if (level_ > target_)
                level_ = level_ - target_ > step_ ? level_ - step_ : target_;
            sample *= level_;
        }
    }

private:
    float step_;
    float level_;
    float target_;
};

}  // namespace vz
