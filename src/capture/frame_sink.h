// SPDX-License-Identifier: GPL-3.0-or-later
// Where captured frames and sound go: a hash list, PNG files, a video, a WAV.
// Sinks run on the capture thread, one after another, in frame order; a sink
// that cannot write throws CaptureError.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vga.h"

namespace vz::capture {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Frame `number` (from 1) as the display showed it: the picture and the
    // 6-bit DAC.
    virtual void frame(std::uint32_t number, const Surface& screen, const Dac& dac) = 0;
    // Frame `number` shows exactly what the frame before it showed (`screen`
    // and `dac` are that picture again). A sink that can reuse its work on the
    // frame before does; the rest take it as any other frame.
    virtual void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) {
        frame(number, screen, dac);
    }
    // The drone at the FM chip's rate, in order, up to the end of the frame
    // before the one that follows; it arrives before that frame.
    virtual void audio(std::span<const float> /*samples*/) {}
    // Whether this sink takes the sound; the drone is rendered only if one does.
    virtual bool wants_audio() const { return false; }
    // The last frame whose sound it takes: the drone is rendered no further
    // than any sink takes it.
    virtual std::uint32_t last_audio_frame() const { return UINT32_MAX; }
    // After the last frame (`frames` were shown) and its sound: completes the
    // output and puts it in place.
    virtual void finish(std::uint32_t frames) = 0;
};

}  // namespace vz::capture
