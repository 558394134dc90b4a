// SPDX-License-Identifier: GPL-3.0-or-later
// The drone at any frame, at once. Until an Esc the chip's sound follows from
// the frame alone, so one pass over the uninterrupted show keeps the chip's
// state every snapshot_every frames, and a seek restores the nearest state
// before the frame and emulates the rest: at most snapshot_every frames of
// samples, instead of all of them from the start.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/fm/fm_chip.h"

namespace vz::seek {

// A register write of the show and the frame it sounds from: made after
// frame - 1 began and before `frame` did (start-up's writes sound from 1).
struct TimedWrite {
    std::uint32_t frame = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    friend bool operator==(const TimedWrite&, const TimedWrite&) = default;
};

// The writes of the uninterrupted show, in order: plays a fresh show on the
// headless PC (a few tens of milliseconds).
std::vector<TimedWrite> show_writes();

class DroneTimeline {
public:
    static constexpr std::uint32_t snapshot_every = 25;  // 17,700 samples, 0.36 s

    // Makes the first state (frame 1) at once; build() makes the rest, and,
    // with `keep_sound`, keeps the show's drone as it goes (15 MiB), so that a
    // player can copy it instead of emulating the chip while it plays.
    explicit DroneTimeline(std::vector<TimedWrite> writes, bool keep_sound = false);
    ~DroneTimeline();

    // Plays the chip through the show once, keeping its state at frames
    // 1 + k x snapshot_every. Run it once, on a thread of its own if seeks are
    // to go on meanwhile: they use the states made so far. Stops early, after
    // the state in hand, once `stop` (if given) is set.
    void build(const std::atomic<bool>* stop = nullptr);

    // Sets `chip` as the uninterrupted show's chip is when the sound of
    // `frame` (from 1) begins. Safe beside build().
    void seek(FmChip& chip, std::uint32_t frame) const;
    // Plays `chip`, as it is when the sound of frame `from` begins, on to
    // where the sound of frame `to` begins (to >= from), its samples into
    // `out` unless null.
    void forward(FmChip& chip, std::uint32_t from, std::uint32_t to, float* out = nullptr) const;

    // With keep_sound: the drone of the uninterrupted show from its first
    // sample, as far as build() has made it (all of frames 1 to show_frames
    // once it returns). Safe beside build().
    std::span<const float> sound() const {
        return {sound_.get(), sound_made_.load(std::memory_order_acquire)};
    }

    // The states made so far; state k is the chip at frame 1 + k x snapshot_every.
    std::size_t states_made() const { return made_.load(std::memory_order_acquire); }
    const FmChip::State& state(std::size_t k) const { return states_[k]; }
    std::size_t state_bytes() const;

private:
    std::vector<TimedWrite> writes_;
    std::size_t state_count_;
    std::unique_ptr<FmChip::State[]> states_;
    std::atomic<std::size_t> made_{0};
    std::unique_ptr<float[]> sound_;  // with keep_sound
    std::atomic<std::size_t> sound_made_{0};
};

}  // namespace vz::seek
