// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/intra_pool.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace vz::capture {

// Runs several encoders side by side, each with a worker thread, and returns their packets in
// frame order. The caller fills a picture from next_picture() and calls submit(), which queues it
// and moves turn_ on; the worker codes it and stores the packets until the turn comes round again
// or flush() collects them. One mutex and one condition variable serve all instances. The queued
// flag decides who may touch an instance's picture and encoder: the worker while it is set, the
// caller while it is clear.
struct IntraPool::Instance {
    AVCodecContext* context = nullptr;
    AVFrame* picture = nullptr;
    std::vector<AVPacket*> packets;  // coded, not yet handed over
    bool queued = false;             // a picture waits for or is in the encoder
    bool flushing = false;
    int error = 0;
    std::thread thread;
    ~Instance() {
        for (AVPacket*& packet : packets) av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&context);
    }
};

IntraPool::IntraPool(const AVCodec* codec, const std::function<void(AVCodecContext*)>& configure,
                     int instances, Sink sink, Fail fail)
    : sink_(std::move(sink)), fail_(std::move(fail)) {
    for (int i = 0; i < instances; ++i) {
        auto instance = std::make_unique<Instance>();
        instance->context = avcodec_alloc_context3(codec);
        if (instance->context == nullptr) fail_(AVERROR(ENOMEM), "opening the video encoder");
        configure(instance->context);
        // Set after configure() so that it overrides whatever group size the callback chose.
        instance->context->gop_size = 1;  // every frame a key frame: no state between frames
        int code = avcodec_open2(instance->context, codec, nullptr);
        if (code < 0) fail_(code, "opening the video encoder");
        // The first encoder is compared with itself and passes; each later one is held against it.
        const AVCodecContext* first =
            instances_.empty() ? instance->context : instances_.front()->context;
        if (instance->context->extradata_size != first->extradata_size ||
            std::memcmp(instance->context->extradata, first->extradata,
                        std::size_t(first->extradata_size)) != 0)
            fail_(AVERROR_BUG, "the video encoders disagree on the stream header");
        instance->picture = av_frame_alloc();
        instance->picture->format = instance->context->pix_fmt;
        instance->picture->width = instance->context->width;
        instance->picture->height = instance->context->height;
        if ((code = av_frame_get_buffer(instance->picture, 0)) < 0) fail_(code, "a picture buffer");
        instances_.push_back(std::move(instance));
    }
    // Threads start only once every encoder is open, so a failure above unwinds with no worker
    // running. The lambda refers to the vector's element, which stays put because instances_ no
    // longer grows.
    for (auto& instance : instances_)
        instance->thread = std::thread([this, &instance] { work(*instance); });
}

IntraPool::~IntraPool() {
    {
        // Set under the lock so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& instance : instances_)
        if (instance->thread.joinable()) instance->thread.join();
}

const AVCodecContext* IntraPool::context() const { return instances_.front()->context; }

void IntraPool::work(Instance& instance) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || instance.queued; });
        // A picture still queued at shutdown is coded first; the worker leaves on its next pass.
        if (!instance.queued) return;
        // Coding happens without the lock, or the instances would run one at a time.
        lock.unlock();
        // A null frame tells the encoder to drain.
        int code =
            avcodec_send_frame(instance.context, instance.flushing ? nullptr : instance.picture);
        std::vector<AVPacket*> coded;
        while (code >= 0) {
            AVPacket* packet = av_packet_alloc();
            code = avcodec_receive_packet(instance.context, packet);
            if (code < 0) {
                av_packet_free(&packet);
                break;
            }
            coded.push_back(packet);
        }
        lock.lock();
        // EAGAIN (wants more input) and EOF (fully drained) are the normal ends of the receive
        // loop, not failures.
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) instance.error = code;
        instance.packets.insert(instance.packets.end(), coded.begin(), coded.end());
        instance.queued = false;
        changed_.notify_all();
    }
}

// Waits for the instance's frame and passes its packets on.
void IntraPool::hand_over(Instance& instance) {
    std::vector<AVPacket*> packets;
    int error = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !instance.queued; });
        // Taking the whole list under the lock lets the sink run without it while other workers
        // carry on.
        packets.swap(instance.packets);
        error = instance.error;
    }
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (error == 0) {
            try {
                sink_(packets[i]);
            } catch (...) {
                // Packets before i are already freed, so only this one and those after it remain
                // to release.
                for (std::size_t j = i; j < packets.size(); ++j) av_packet_free(&packets[j]);
                throw;
            }
        }
        av_packet_free(&packets[i]);
    }
    // The error is never cleared, so every later hand-over from this instance fails too.
    if (error != 0) fail_(error, "encoding a picture");
}

AVFrame* IntraPool::next_picture() {
    // With 3 instances, frame 3 returns to instance 0 and first passes on frame 0's packets, which
    // keeps the output in order.
    Instance& instance = *instances_[turn_ % instances_.size()];
    hand_over(instance);
    // The encoder may still hold a reference to the buffer; in that case this gives the picture a
    // buffer of its own.
    const int code = av_frame_make_writable(instance.picture);
    if (code < 0) fail_(code, "a picture buffer");
    return instance.picture;
}

void IntraPool::submit(std::int64_t pts) {
    Instance& instance = *instances_[turn_ % instances_.size()];
    // Needs no lock: next_picture() has waited for the worker to be done, and it does not look at
    // the picture again until queued is set.
    instance.picture->pts = pts;
    {
        std::lock_guard lock(mutex_);
        instance.queued = true;
    }
    changed_.notify_all();
    ++turn_;
}

void IntraPool::flush() {
    // The frames in flight, oldest first, then each encoder's remainder.
    for (std::size_t i = 0; i < instances_.size(); ++i)
        hand_over(*instances_[(turn_ + i) % instances_.size()]);
    // Each encoder is drained completely before the next one is asked to.
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        Instance& instance = *instances_[(turn_ + i) % instances_.size()];
        {
            std::lock_guard lock(mutex_);
            instance.flushing = true;
            instance.queued = true;
        }
        changed_.notify_all();
        hand_over(instance);
    }
}

}  // namespace vz::capture
