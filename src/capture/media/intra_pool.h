// SPDX-License-Identifier: GPL-3.0-or-later
// Several instances of an intra-only video encoder, each on a thread of its
// own, taking frames in turn. One FFV1 instance spreads a frame over slices but
// still finishes each frame before the next; with every frame a key frame the
// instances share no state, so frames can be coded side by side and their
// packets muxed back in order. The instances are configured alike and their
// headers checked to be identical, so the packets form one stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace vz::capture {

class IntraPool {
public:
    // Called on the caller's thread for each packet, in frame order.
    using Sink = std::function<void(AVPacket*)>;
    // Failures call `fail(code, what)`, which must throw.
    using Fail = std::function<void(int code, const char* what)>;

    IntraPool(const AVCodec* codec, const std::function<void(AVCodecContext*)>& configure,
              int instances, Sink sink, Fail fail);
    ~IntraPool();
    IntraPool(const IntraPool&) = delete;
    IntraPool& operator=(const IntraPool&) = delete;

    // The first instance, for the stream's parameters.
    const AVCodecContext* context() const;
    // The picture to fill for the next frame; waits until its instance is free.
    AVFrame* next_picture();
    // Codes the picture from next_picture() with this time stamp.
    void submit(std::int64_t pts);
    // Codes what is left and hands over every packet.
    void flush();

private:
    struct Instance;
    void work(Instance& instance);
    void hand_over(Instance& instance);

    std::vector<std::unique_ptr<Instance>> instances_;
    std::size_t turn_ = 0;
    Sink sink_;
    Fail fail_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
};

}  // namespace vz::capture
