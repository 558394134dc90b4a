// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/drone_feed.h"

#include <algorithm>

#include "platform/fm/fm_state.h"
#include "platform/vga_timing.h"

namespace vz::web {

// Queues register writes by the sample they are due at and splits rendering at those samples.
// samples_ is the shared position: a late write is moved up to it, which keeps the queue sorted as
// long as frames come in order.
void DroneFeed::write(std::uint32_t frame, std::uint8_t reg, std::uint8_t value) {
    if (frame < restored_at_) return;
    const std::uint64_t at = vga::samples_through(frame, rate_hz);
    if (at < samples_) ++late_;
    pending_.push_back({std::max(at, samples_), reg, value});
    apply_due();
}

void DroneFeed::apply_due() {
    while (!pending_.empty() && pending_.front().sample <= samples_) {
        chip_.write(pending_.front().reg, pending_.front().value);
        pending_.pop_front();
    }
}

void DroneFeed::restore(const FmChip::State& state, std::uint32_t frame) {
    chip_.restore(state);
    pending_.clear();
    samples_ = vga::samples_through(frame - 1, rate_hz);
    restored_at_ = frame;
}

void DroneFeed::resume(const FmChip::State& state, std::uint32_t frame) {
    restore(state, frame);
    // Lets through writes stamped frame - 1, which restore() alone would have dropped.
    restored_at_ = frame - 1;
}

void DroneFeed::render(std::span<float> out) {
    while (!out.empty()) {
        apply_due();
        std::uint64_t n = out.size();
        // With 512 samples wanted and a write due in 100, 100 are rendered first; apply_due() has
        // left only later writes, so n is at least 1.
        if (!pending_.empty()) n = std::min<std::uint64_t>(n, pending_.front().sample - samples_);
        chip_.render(out.first(n));
        samples_ += n;
        out = out.subspan(n);
    }
    apply_due();
}

}  // namespace vz::web
