#include "capture/pipeline.h"

#include <exception>

namespace vz::capture {

Pipeline::Pipeline(HeadlessPc& pc, std::vector<std::unique_ptr<FrameSink>> sinks, Progress progress)
    : pc_(pc), sinks_(std::move(sinks)), progress_(std::move(progress)) {
    for (Slot& slot : ring_) slot.writes.reserve(512);
    for (const auto& sink : sinks_) audible_ = audible_ || sink->wants_audio();
    pc_.set_observer([this](std::uint32_t number, const Surface& screen, const HeadlessPc::Dac& dac) {
        on_frame(number, screen, dac);
    });
    thread_ = std::thread([this] { run(); });
}

Pipeline::~Pipeline() {
    if (thread_.joinable()) {
        std::string ignored;
        finish(ignored);
    }
}

void Pipeline::on_frame(std::uint32_t number, const Surface& screen, const HeadlessPc::Dac& dac) {
    push(number, &screen, &dac);
}

void Pipeline::take_writes(std::vector<RegisterWrite>& into) {
    into.clear();
    const std::vector<BusEvent>& bus = pc_.bus();
    for (; bus_seen_ < bus.size(); ++bus_seen_) {
        const BusEvent& event = bus[bus_seen_];
        if (event.op == BusOp::select) selected_ = event.value;
        if (event.op == BusOp::data) into.emplace_back(selected_, event.value);
    }
}

void Pipeline::push(std::uint32_t number, const Surface* screen, const HeadlessPc::Dac* dac) {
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
    if (screen != nullptr) slot.screen = *screen;
    if (dac != nullptr) slot.dac = *dac;
    take_writes(slot.writes);
    lock.lock();
    ++head_;
    // The capture thread is woken for a batch of frames, not for each one:
    // a wake-up costs more than hashing a frame.
    if (consumer_waiting_ && (head_ - tail_ >= batch || number == 0)) filled_.notify_one();
}

void Pipeline::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (head_ - tail_ < batch && !ended()) {
            consumer_waiting_ = true;
            filled_.wait(lock, [this] { return head_ - tail_ >= batch || ended(); });
            consumer_waiting_ = false;
        }
        while (tail_ != head_) {
            Slot& slot = ring_[tail_ % slots];
            const bool failed = !error_.empty();
            lock.unlock();
            const bool end = slot.number == 0;
            std::string failure;
            if (!failed) {
                try {
                    consume(slot);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            }
            lock.lock();
            if (!failure.empty()) error_ = failure;
            ++tail_;
            if (producer_waiting_) freed_.notify_one();
            if (end) return;
        }
    }
}

// The end of the show is in the queue (the slot before head_ says so).
bool Pipeline::ended() const { return head_ != tail_ && ring_[(head_ - 1) % slots].number == 0; }

void Pipeline::consume(Slot& slot) {
    // Writes made during frame n sound from the end of frame n on: the chip is
    // played up to there before they reach it.
    if (audible_) {
        const std::span<const float> sound = drone_.render_through(last_frame_);
        if (!sound.empty())
            for (auto& sink : sinks_)
                if (sink->wants_audio()) sink->audio(sound);
    }
    for (const auto& [reg, value] : slot.writes) drone_.write(reg, value);
    if (slot.number == 0) {
        for (auto& sink : sinks_) sink->finish(last_frame_);
        return;
    }
    last_frame_ = slot.number;
    for (auto& sink : sinks_) sink->frame(slot.number, slot.screen, slot.dac);
    if (progress_) progress_(slot.number);
}

bool Pipeline::finish(std::string& error) {
    push(0, nullptr, nullptr);
    thread_.join();
    pc_.set_observer({});
    error = error_;
    return error_.empty();
}

}  // namespace vz::capture
