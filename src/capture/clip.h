// SPDX-License-Identifier: GPL-3.0-or-later
// A capture of part of the show: frames `first` to `last` of it and their
// sound, from the first sample of `first`'s sound to the last of `last`'s.
// The show plays whole; the sink in front of one capture passes on only the
// clip. A clip's sound fades in over fade_seconds unless it starts with the
// show, and out as a whole capture's does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "capture/drone_track.h"
#include "capture/frame_sink.h"

namespace vz::capture {

struct Clip {
    std::uint32_t first = 1;
    std::uint32_t last = UINT32_MAX;
};

class ClipSink final : public FrameSink {
public:
    // Frame numbers as the show counts them reach `sink` as they are, or, for a
    // capture whose time starts at 0 (the sound and the video), counted from
    // the clip's first frame.
    enum class Numbers { show, clip };

    ClipSink(std::unique_ptr<FrameSink> sink, Clip clip, Numbers numbers);

    void frame(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void audio(std::span<const float> samples) override;
    bool wants_audio() const override { return sink_->wants_audio(); }
    std::uint32_t last_audio_frame() const override { return clip_.last; }
    void finish(std::uint32_t frames) override;

private:
    static constexpr std::size_t fade = std::size_t(DroneTrack::fade_seconds * DroneTrack::rate_hz);

    std::uint32_t renumbered(std::uint32_t number) const;
    // Passes on the held samples but the last `keep`.
    void release(std::size_t keep);

    std::unique_ptr<FrameSink> sink_;
    Clip clip_;
    Numbers numbers_;
    std::uint64_t sound_first_, sound_end_;  // the clip's samples, of the show's sound
    std::uint64_t samples_seen_ = 0;         // of the show's sound
    bool cut_ = false;                       // the show went on after the clip
    std::uint32_t last_shown_ = 0;
    // The clip's latest samples, held back until it is known whether they
    // end the clip (and fade) or not.
    std::array<float, 2 * fade> held_{};
    std::size_t held_count_ = 0;
};

}  // namespace vz::capture
