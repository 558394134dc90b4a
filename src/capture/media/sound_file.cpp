// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/sound_file.h"

#include "capture/capture_error.h"
#include "capture/timing.h"
#include "platform/fm/fm_chip.h"

namespace vz::capture {

// Writes sound to a WAV file, resampling only when the requested rate differs from the chip's;
// open() comes first, then audio() for the samples, then finish().
void SoundFile::open() {
    wav_.open(path_, rate_);
    if (rate_ != FmChip::rate_hz) resampler_ = std::make_unique<Resampler>(FmChip::rate_hz, rate_);
}

void SoundFile::audio(std::span<const float> samples) {
    wav_.write(resampler_ ? resampler_->push(samples) : samples);
}

void SoundFile::finish(std::uint32_t frames) {
    // The resampler's tail must be written before the WAV is finished.
    if (resampler_) wav_.write(resampler_->finish(samples_through(frames, rate_)));
    wav_.finish();
}

}  // namespace vz::capture
