// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/drone_track.h"

#include <algorithm>

#include "capture/timing.h"

namespace vz::capture {

// Measures the end from the start of the track and renders only the difference, so rounding does
// not add up across calls.
std::span<const float> DroneTrack::render_through(std::uint32_t frames) {
    const std::uint64_t end = samples_through(frames, rate_hz);
    // Also keeps the unsigned subtraction below from wrapping.
    if (end <= samples_) return {};
    buffer_.resize(end - samples_);
    chip_.render(buffer_);
    samples_ = end;
    return buffer_;
}

std::span<const float> DroneTrack::render_last(std::uint32_t frames) {
    if (render_through(frames).empty()) return {};
    // A last render shorter than the fade is faded whole; over 4 samples the factors are 3/4, 2/4,
    // 1/4, 0.
    const std::size_t fade =
        std::min<std::size_t>(buffer_.size(), std::size_t(fade_seconds * rate_hz));
    float* const start = buffer_.data() + buffer_.size() - fade;
    // Linear, down to exactly 0 on the last sample.
    for (std::size_t i = 0; i < fade; ++i)
        start[i] = float(double(start[i]) * double(fade - 1 - i) / double(fade));
    return buffer_;
}

}  // namespace vz::capture
