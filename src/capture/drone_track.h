// SPDX-License-Identifier: GPL-3.0-or-later
// The FM chip laid on the show's frame clock: the caller applies each frame's
// register writes between renders, and every render ends exactly where a frame
// ends, so the sound of frames 1..n is samples_through(n, chip rate) samples
// with each write heard from its frame's position on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/fm/fm_chip.h"

namespace vz::capture {

class DroneTrack {
public:
    static constexpr int rate_hz = FmChip::rate_hz;

    void write(std::uint8_t reg, std::uint8_t value) { chip_.write(reg, value); }
    // The samples from where the last call ended to the end of frame `frames`.
    // The span stays valid until the next call; a frame count at or before the
    // last one renders nothing.
    std::span<const float> render_through(std::uint32_t frames);
    // As render_through() for the last frame of a capture, with its final
    // fade_seconds faded out to silence, as the window fades its sound, so a
    // file of the drone does not end in a click.
    std::span<const float> render_last(std::uint32_t frames);
    static constexpr double fade_seconds = 0.010;
    std::uint64_t samples() const { return samples_; }

private:
    FmChip chip_;
    std::vector<float> buffer_;
    std::uint64_t samples_ = 0;
};

}  // namespace vz::capture
