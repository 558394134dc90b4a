/*
 * Passes the sound to a WAV writer, through a resampler when the file's rate differs from the FM
 * chip's. open() must come first, since it settles which path audio() and finish() take.
 */
#include "capture/sound_file.h"

#include "capture/capture_error.h"
#include "capture/timing.h"
#include "platform/fm/fm_chip.h"

namespace vz::capture {

bool SoundFile::open(std::string& error) {
    if (!wav_.open(path_, rate_, error)) return false;
    if (rate_ != FmChip::rate_hz) {
        try {
            resampler_ = std::make_unique<Resampler>(FmChip::rate_hz, rate_);
        } catch (const CaptureError& e) {
            error = e.what();
            return false;
        }
    }
    return true;
}

void SoundFile::audio(std::span<const float> samples) {
    wav_.write(resampler_ ? resampler_->push(samples) : samples);
}

void SoundFile::finish(std::uint32_t frames) {
    // The resampler is given the length that the frame count makes at the file's rate.
    if (resampler_) wav_.write(resampler_->finish(samples_through(frames, rate_)));
    std::string error;
    if (!wav_.finish(error)) throw CaptureError(error);
}

}  // namespace vz::capture
