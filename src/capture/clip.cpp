// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/clip.h"

#include <algorithm>

#include "capture/timing.h"

namespace vz::capture {

ClipSink::ClipSink(std::unique_ptr<FrameSink> sink, Clip clip, Numbers numbers)
    : sink_(std::move(sink)),
      clip_(clip),
      numbers_(numbers),
      sound_first_(samples_through(clip.first - 1, DroneTrack::rate_hz)),
      sound_end_(samples_through(clip.last, DroneTrack::rate_hz)) {}

std::uint32_t ClipSink::renumbered(std::uint32_t number) const {
    return numbers_ == Numbers::show ? number : number - clip_.first + 1;
}

void ClipSink::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (number > clip_.last) cut_ = true;
    if (number < clip_.first || number > clip_.last) return;
    last_shown_ = number;
    sink_->frame(renumbered(number), screen, dac);
}

void ClipSink::repeat(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (number > clip_.last) cut_ = true;
    if (number < clip_.first || number > clip_.last) return;
    // The clip's first frame is new to the sink, whatever the show held.
    const bool first = last_shown_ == 0;
    last_shown_ = number;
    if (first)
        sink_->frame(renumbered(number), screen, dac);
    else
        sink_->repeat(renumbered(number), screen, dac);
}

void ClipSink::audio(std::span<const float> samples) {
    const std::uint64_t at = samples_seen_;
    samples_seen_ += samples.size();
    const std::uint64_t begin = std::max(at, sound_first_);
    const std::uint64_t end = std::min(samples_seen_, sound_end_);
    for (std::uint64_t i = begin; i < end; ++i) {
        if (held_count_ == held_.size()) release(fade);
        float sample = samples[i - at];
        // In over the first `fade` samples, from 0, when the clip starts later
        // than the show.
        if (sound_first_ > 0 && i - sound_first_ < fade)
            sample = float(double(sample) * double(i - sound_first_) / double(fade));
        held_[held_count_++] = sample;
    }
}

void ClipSink::release(std::size_t keep) {
    const std::size_t out = held_count_ - std::min(keep, held_count_);
    if (out == 0) return;
    sink_->audio(std::span<const float>(held_.data(), out));
    std::copy(held_.begin() + out, held_.begin() + held_count_, held_.begin());
    held_count_ -= out;
}

void ClipSink::finish(std::uint32_t) {
    // A show that ended inside the clip faded its own sound out; one cut at
    // the clip's last frame ends here, faded as the end of a show's sound is
    // (linear, to exactly 0 on the last sample).
    if (cut_) {
        const std::size_t n = std::min(fade, held_count_);
        float* const start = held_.data() + held_count_ - n;
        for (std::size_t i = 0; i < n; ++i)
            start[i] = float(double(start[i]) * double(n - 1 - i) / double(n));
    }
    release(0);
    sink_->finish(last_shown_ == 0 ? 0 : renumbered(last_shown_));
}

}  // namespace vz::capture
