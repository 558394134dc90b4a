// SPDX-License-Identifier: GPL-3.0-or-later
// The FM chip on the show's frame clock, fed as the show plays: each register
// write comes stamped with its frame and takes effect at the sample where that
// frame ends, floor(frame x rate x 1796 / 125875), exactly as in the recorder's
// drone track, however the samples are asked for. A write that arrives after
// its sample was rendered is applied at once and counted as late.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "platform/fm/fm_chip.h"

namespace vz::web {

class DroneFeed {
public:
    static constexpr int rate_hz = FmChip::rate_hz;

    // A write made while `frame` frames had begun. Writes come in order.
    void write(std::uint32_t frame, std::uint8_t reg, std::uint8_t value);
    // The next out.size() samples.
    void render(std::span<float> out);
    // A seek: the chip as `state` holds it, where the sound of frame `frame`
    // (from 1) begins; writes still waiting are dropped, and later ones made
    // before `frame` began are taken as already in the state.
    void restore(const FmChip::State& state, std::uint32_t frame);
    // The same, but `state` is the chip before the writes made in frame
    // `frame` - 1, which come after through write() (a show that parted from
    // the uninterrupted one there).
    void resume(const FmChip::State& state, std::uint32_t frame);

    std::uint64_t samples() const { return samples_; }
    std::uint64_t late_writes() const { return late_; }

private:
    struct Pending {
        std::uint64_t sample;
        std::uint8_t reg;
        std::uint8_t value;
    };
    void apply_due();

    FmChip chip_;
    std::deque<Pending> pending_;
    std::uint64_t samples_ = 0;
    std::uint64_t late_ = 0;
    std::uint32_t restored_at_ = 0;  // writes made before this frame began are in the state
};

}  // namespace vz::web
