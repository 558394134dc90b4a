// SPDX-License-Identifier: GPL-3.0-or-later
// The player copy's pictures on their way to x264. The capture thread only
// copies each frame's indices and palette; one thread converts them to
// Y'CbCr 4:2:0 and another hands the pictures to the encoder, so x264's own
// threads wait on neither the capture nor the conversion. A held picture is
// converted once and handed over again as each frame that repeats it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/scale.h"
#include "capture/work_queue.h"
#include "platform/vga.h"

extern "C" {
struct AVBufferPool;
struct AVFrame;
}

namespace vz::capture {

class PictureFeeder {
public:
    // Hands one picture to the encoder and writes what it gives back; called
    // on the feeder's thread, in frame order. Throws CaptureError on failure.
    using Send = std::function<void(AVFrame*)>;
    // Failures call `fail(code, what)`, which must throw.
    using Fail = std::function<void(int code, const char* what)>;

    PictureFeeder(Scale scale, Send send, Fail fail);
    ~PictureFeeder();
    PictureFeeder(const PictureFeeder&) = delete;
    PictureFeeder& operator=(const PictureFeeder&) = delete;

    // A new picture as output frame `pts`.
    void fresh(const Surface& screen, const std::array<std::uint32_t, 256>& palette,
               std::int64_t pts);
    // The latest picture again as output frame `pts`.
    void again(std::int64_t pts);
    // Waits until every picture is with the encoder; throws the first failure.
    void wait();

private:
    using Picture = std::shared_ptr<AVFrame>;
    Picture convert(const Surface& screen, const std::array<std::uint32_t, 256>& palette);
    void hand_over(std::int64_t pts);

    Scale scale_;
    Send send_;
    Fail fail_;
    AVBufferPool* buffers_ = nullptr;  // the pictures' planes, reused
    Picture held_;                     // the latest picture (the converting thread's)
    // The converter posts to the sender: it is stopped first.
    std::unique_ptr<WorkQueue> sender_;
    std::unique_ptr<WorkQueue> converter_;
};

}  // namespace vz::capture
