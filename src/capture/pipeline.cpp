// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pipeline.h"

#include <emmintrin.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "capture/work_queue.h"

namespace vz::capture {

Pipeline::Pipeline(HeadlessPc& pc, std::vector<std::unique_ptr<FrameSink>> sinks, Progress progress,
                   Stop stop, SoundThread sound_thread)
    : pc_(pc), sinks_(std::move(sinks)), progress_(std::move(progress)), stop_(std::move(stop)) {
    for (Slot& slot : ring_) slot.writes.reserve(512);
    for (const auto& sink : sinks_) {
        if (!sink->wants_audio()) continue;
        audible_ = true;
        audible_through_ = std::max(audible_through_, sink->last_audio_frame());
    }
    pc_.set_observer([this](std::uint32_t number, const Surface& screen, const Dac& dac) {
        on_frame(number, screen, dac);
    });
    if (sound_thread == SoundThread::by_cores)
        sound_thread = usable_cores() > 2 ? SoundThread::own : SoundThread::capture;
    sound_apart_ = audible_ && sound_thread == SoundThread::own;
    thread_ = std::thread([this] { run(); });
    if (sound_apart_) {
        sound_thread_ = std::thread([this] { render_sound(); });
        pthread_setname_np(sound_thread_.native_handle(), "vz-drone");
    }
}

Pipeline::~Pipeline() {
    if (thread_.joinable()) abandon();
}

void Pipeline::on_frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (stop_ && stop_()) throw CaptureStopped{};
    push(number, &screen, &dac);
}

void Pipeline::take_writes(std::vector<RegisterWrite>& into) {
    into.clear();
    const std::vector<BusEvent>& bus = pc_.bus();
    for (; bus_seen_ < bus.size(); ++bus_seen_)
        if (const std::optional<RegisterWrite> write = latch_.take(bus[bus_seen_]))
            into.push_back(*write);
}

namespace {

// Copies a frame into its slot with stores that bypass the show's caches. The
// slot was last read by the capture thread, so ordinary stores would first
// fetch every line back from that core; the show would wait on those fetches
// and lose the cache it is working in.
void copy_frame(Surface& slot, const Surface& screen) {
    static_assert(surface_bytes % 64 == 0);
    auto* to = reinterpret_cast<__m128i*>(slot.data());
    const auto* from = reinterpret_cast<const __m128i*>(screen.data());
    for (std::size_t i = 0; i < surface_bytes / sizeof(__m128i); i += 4) {
        const __m128i a = _mm_loadu_si128(from + i), b = _mm_loadu_si128(from + i + 1);
        const __m128i c = _mm_loadu_si128(from + i + 2), d = _mm_loadu_si128(from + i + 3);
        _mm_stream_si128(to + i, a);
        _mm_stream_si128(to + i + 1, b);
        _mm_stream_si128(to + i + 2, c);
        _mm_stream_si128(to + i + 3, d);
    }
    _mm_sfence();  // the stores are seen before head_ moves on
}

}  // namespace

// A frame with no register writes since the one before, showing what it showed.
// The newest slot holds that frame's DAC; its picture is read back from the
// show thread's own copy, which is in its cache.
bool Pipeline::repeats_last(const Surface& screen, const Dac& dac) const {
    return head_ != 0 && bus_seen_ == pc_.bus().size() && dac == ring_[(head_ - 1) % slots].dac &&
           std::memcmp(screen.data(), last_screen_.data(), surface_bytes) == 0;
}

void Pipeline::push(std::uint32_t number, const Surface* screen, const Dac* dac) {
    if (screen != nullptr && repeats_last(*screen, *dac)) {
        // The newest slot is still the show's (see ready()), so it can be amended.
        ++ring_[(head_ - 1) % slots].repeats;
        return;
    }
    std::unique_lock lock(mutex_);
    if (head_ - tail_ == slots) {
        producer_waiting_ = true;
        freed_.wait(lock, [this] { return head_ - tail_ < slots; });
        producer_waiting_ = false;
    }
    Slot& slot = ring_[head_ % slots];
    lock.unlock();
    // The slot is the producer's until head_ moves past it.
    slot.number = number;
    slot.repeats = 0;
    if (screen != nullptr) {
        copy_frame(slot.screen, *screen);
        last_screen_ = *screen;
    }
    if (dac != nullptr) slot.dac = *dac;
    take_writes(slot.writes);
    lock.lock();
    ++head_;
    // The capture thread is woken for a batch of frames, not for each one:
    // a wake-up costs more than hashing a frame.
    if (consumer_waiting_ && (head_ - tail_ > batch || number == 0)) filled_.notify_one();
    // The sound thread, for each frame: its share of the work then falls
    // between frames, where the encoders leave a core idle, not in bursts.
    if (renderer_waiting_ && (head_ - rendered_ > 1 || number == 0)) queued_.notify_one();
}

// The capture and sound threads take slot `next` once the one after it is
// queued, or at the end: until then the show may still count repeats of the
// newest frame into it.
bool Pipeline::ready(std::size_t next) const {
    return head_ - next > 1 || (head_ != next && ended());
}

void Pipeline::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (head_ - tail_ <= batch && !ended()) {
            consumer_waiting_ = true;
            filled_.wait(lock, [this] { return head_ - tail_ > batch || ended(); });
            consumer_waiting_ = false;
        }
        while (ready(tail_)) {
            Slot& slot = ring_[tail_ % slots];
            const bool skip = abandoned_ || (stop_ && stop_());
            // Its sound first, even for a slot skipped: the slot is not handed
            // back to the show while the sound thread may still read it.
            if (sound_apart_ && rendered_ == tail_) {
                consumer_waiting_for_sound_ = true;
                sounded_.wait(lock, [this] { return rendered_ != tail_; });
                consumer_waiting_for_sound_ = false;
            }
            lock.unlock();
            const bool end = slot.number == 0;
            if (audible_ && !sound_apart_ && !skip) render(slot);
            if (!skip) consume(slot);
            lock.lock();
            ++tail_;
            if (producer_waiting_) freed_.notify_one();
            if (end) return;
        }
    }
}

// On the sound thread: the drone of each slot, as far ahead of the capture
// thread as the queue allows.
void Pipeline::render_sound() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (head_ - rendered_ <= 1 && !ended()) {
            renderer_waiting_ = true;
            queued_.wait(lock, [this] { return head_ - rendered_ > 1 || ended(); });
            renderer_waiting_ = false;
        }
        while (ready(rendered_)) {
            Slot& slot = ring_[rendered_ % slots];
            const bool skip = abandoned_;
            lock.unlock();
            const bool end = slot.number == 0;
            if (!skip) render(slot);
            lock.lock();
            ++rendered_;
            if (consumer_waiting_for_sound_) sounded_.notify_one();
            if (end) return;
        }
    }
}

// Writes made during frame n sound from the end of frame n on: the chip is
// played up to there before they reach it. The capture's last sound fades
// out rather than stopping mid-wave.
void Pipeline::render(Slot& slot) {
    slot.sound.clear();
    slot.sound_ends.clear();
    if (sound_frame_ > audible_through_) {
        // Past every sink's sound: each frame's share is empty.
        slot.sound_ends.assign(slot.repeats + 1, 0);
        return;
    }
    for (std::uint32_t k = 0; k <= slot.repeats; ++k) {
        const std::span<const float> sound = slot.number == 0 ? drone_.render_last(sound_frame_)
                                                              : drone_.render_through(sound_frame_);
        slot.sound.insert(slot.sound.end(), sound.begin(), sound.end());
        slot.sound_ends.push_back(slot.sound.size());
        if (slot.number == 0) return;
        if (k == 0)
            for (const auto& [reg, value] : slot.writes) drone_.write(reg, value);
        sound_frame_ = slot.number + k;
    }
}

// The end of the show is in the queue (the slot before head_ says so).
bool Pipeline::ended() const { return head_ != tail_ && ring_[(head_ - 1) % slots].number == 0; }

template <typename Step>
void Pipeline::feed(std::unique_ptr<FrameSink>& sink, Step step) {
    if (!sink) return;
    try {
        step(*sink);
    } catch (const std::exception& e) {
        failures_.push_back(e.what());
        sink.reset();  // its output, unfinished, is removed
    }
}

void Pipeline::consume(Slot& slot) {
    for (std::uint32_t k = 0; k <= slot.repeats; ++k) {
        // Each frame follows the sound of the frames before it.
        if (audible_) {
            const std::size_t begin = k == 0 ? 0 : slot.sound_ends[k - 1];
            const std::span<const float> sound(slot.sound.data() + begin,
                                               slot.sound_ends[k] - begin);
            if (!sound.empty())
                for (auto& sink : sinks_)
                    feed(sink, [&](FrameSink& s) {
                        if (s.wants_audio()) s.audio(sound);
                    });
        }
        if (slot.number == 0) {
            for (auto& sink : sinks_) feed(sink, [&](FrameSink& s) { s.finish(last_frame_); });
            return;
        }
        last_frame_ = slot.number + k;
        for (auto& sink : sinks_)
            feed(sink, [&](FrameSink& s) {
                if (k == 0)
                    s.frame(last_frame_, slot.screen, slot.dac);
                else
                    s.repeat(last_frame_, slot.screen, slot.dac);
            });
        if (progress_) progress_(last_frame_);
    }
}

std::vector<std::string> Pipeline::finish() {
    push(0, nullptr, nullptr);
    thread_.join();
    if (sound_thread_.joinable()) sound_thread_.join();
    pc_.set_observer({});
    return failures_;
}

void Pipeline::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    push(0, nullptr, nullptr);
    thread_.join();
    if (sound_thread_.joinable()) sound_thread_.join();
    pc_.set_observer({});
    sinks_.clear();
}

}  // namespace vz::capture
