// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/drone_timeline.h"

#include <algorithm>
#include <array>

#include "capture/timing.h"
#include "driver/demo.h"
#include "platform/fm/fm_state.h"

namespace vz::seek {

namespace {

// Writes every one of `writes` that sounds from `frame`, from `next` on.
std::size_t apply(FmChip& chip, const std::vector<TimedWrite>& writes, std::size_t next,
                  std::uint32_t frame) {
    // The scan stops at the first write of a later frame, so the list must be in ascending frame
    // order; writes sharing a frame go in their listed order.
    for (; next < writes.size() && writes[next].frame <= frame; ++next)
        chip.write(writes[next].reg, writes[next].value);
    return next;
}

// Frame numbers start at 1: a frame of 0 would wrap in the subtraction.
std::uint64_t first_sample(std::uint32_t frame) {
    return capture::samples_through(frame - 1, FmChip::rate_hz);
}

}  // namespace

// States fall on frames 1, 26, 51 and so on: a show of 60 frames would need 59 / 25 + 1 = 3.
DroneTimeline::DroneTimeline(std::vector<TimedWrite> writes, bool keep_sound)
    : writes_(std::move(writes)),
      state_count_((show_frames - 1) / snapshot_every + 1),
      states_(std::make_unique<FmChip::State[]>(state_count_)) {
    if (keep_sound) sound_ = std::make_unique<float[]>(first_sample(show_frames + 1));
    FmChip chip;
    // Frame 1's writes go in before the save, so each state already holds its own frame's writes.
    apply(chip, writes_, 0, 1);
    chip.save(states_[0]);
    made_.store(1, std::memory_order_release);
}

DroneTimeline::~DroneTimeline() = default;

void DroneTimeline::build(const std::atomic<bool>* stop) {
    FmChip chip;
    chip.restore(states_[0]);
    // Pass k plays from state k - 1 up to state k.
    for (std::size_t k = 1; k <= state_count_; ++k) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
        const std::uint32_t from = std::uint32_t(1 + (k - 1) * snapshot_every);
        // The last stretch, after the last state, only for the sound.
        const std::uint32_t to = std::min<std::uint32_t>(from + snapshot_every, show_frames + 1);
        if (k == state_count_ && !sound_) break;
        forward(chip, from, to, sound_ ? sound_.get() + first_sample(from) : nullptr);
        // Published only after the samples are written, so a reader that loads this length finds
        // them complete.
        if (sound_) sound_made_.store(first_sample(to), std::memory_order_release);
        if (k == state_count_) break;
        chip.save(states_[k]);
        made_.store(k + 1, std::memory_order_release);
    }
}

void DroneTimeline::seek(FmChip& chip, std::uint32_t frame) const {
    // Frame 60 gives 59 / 25 = 2, the state at frame 51, leaving 9 frames to play. While build()
    // has not got that far, the last state made serves and more is emulated. The constructor's
    // state keeps the subtraction from wrapping.
    const std::size_t k = std::min<std::size_t>((frame - 1) / snapshot_every, states_made() - 1);
    chip.restore(states_[k]);
    forward(chip, std::uint32_t(1 + k * snapshot_every), frame);
}

void DroneTimeline::forward(FmChip& chip, std::uint32_t from, std::uint32_t to, float* out) const {
    std::array<float, 4096> discarded;
    // The writes of `from` are already in the chip, so the search begins one frame later.
    std::size_t next =
        std::lower_bound(writes_.begin(), writes_.end(), from + 1,
                         [](const TimedWrite& w, std::uint32_t f) { return w.frame < f; }) -
        writes_.begin();
    std::uint32_t frame = from;
    while (frame < to) {
        // On to the next frame that brings writes, or to `to`.
        const std::uint32_t end =
            next < writes_.size() ? std::min(to, std::max(frame + 1, writes_[next].frame)) : to;
        // Taken as a difference of running totals, the counts add up to the same sum however the
        // stretch is split.
        const std::uint64_t count = first_sample(end) - first_sample(frame);
        if (out != nullptr) {
            chip.render(std::span<float>(out, count));
            out += count;
        } else {
            // Unwanted samples are still rendered, to carry the chip forward: 10000 go as 4096,
            // 4096 and 1808.
            for (std::uint64_t left = count; left > 0;) {
                const std::size_t n = std::min<std::uint64_t>(left, discarded.size());
                chip.render(std::span<float>(discarded.data(), n));
                left -= n;
            }
        }
        frame = end;
        next = apply(chip, writes_, next, frame);
    }
}

std::size_t DroneTimeline::state_bytes() const { return state_count_ * sizeof(FmChip::State); }

}  // namespace vz::seek
