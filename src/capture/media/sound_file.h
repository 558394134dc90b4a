// SPDX-License-Identifier: GPL-3.0-or-later
// The drone as a WAV file: 16-bit mono at the chip's own 49716 Hz, or
// resampled to another rate, exactly as long as the frames shown.
#pragma once

#include <memory>
#include <string>

#include "capture/frame_sink.h"
#include "capture/media/resampler.h"
#include "capture/media/wav_writer.h"

namespace vz::capture {

class SoundFile final : public FrameSink {
public:
    SoundFile(std::string path, int rate) : path_(std::move(path)), rate_(rate) {}
    void open();  // throws CaptureError naming the file
    void frame(std::uint32_t, const Surface&, const Dac&) override {}
    void audio(std::span<const float> samples) override;
    void finish(std::uint32_t frames) override;
    bool wants_audio() const override { return true; }

private:
    std::string path_;
    int rate_;
    WavWriter wav_;
    std::unique_ptr<Resampler> resampler_;  // only at another rate than the chip's
};

}  // namespace vz::capture
