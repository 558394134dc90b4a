// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking in the window: where each seek key goes, and who carries a seek out.
// The window knows the show only from outside (its length, where its acts
// begin); leaving the show playing now for a fresh one and setting the chip
// at a frame are the business of whoever plays the show (a SeekHandler).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/fm/fm_chip.h"
#include "platform/sdl/window_keys.h"

namespace vz {

// The show as a seek sees it: its frames from 1 and the first frame of each act.
struct ShowOutline {
    std::uint32_t frames = 0;
    std::array<std::uint32_t, 4> act_starts{};
};

// A seek's steps in frames at 70 Hz, the same both ways, so that a step back
// and one on return to the very frame.
inline constexpr std::uint32_t seek_step_frames = 350;        // 5 s
inline constexpr std::uint32_t seek_little_step_frames = 70;  // 1 s

// The frame `action` goes to from `frame` (the frame on screen), within the
// show; nothing for an action that is not a seek.
std::optional<std::uint32_t> seek_target(const ShowOutline& show, WindowAction action,
                                         std::uint32_t frame);

class SeekHandler {
public:
    virtual ~SeekHandler() = default;
    virtual ShowOutline outline() const = 0;
    // What the note over the picture says of `frame`: its time, number and act.
    virtual std::string moment_note(std::uint32_t frame) const = 0;
    // Leaves the show playing now, from inside the window's operation that
    // calls it, for a fresh show shown from `frame` on. Never returns.
    [[noreturn]] virtual void leave_for(std::uint32_t frame) = 0;
    // Whether drone_at(frame) is ready now (the chip's states are made in the
    // background as the show starts).
    virtual bool drone_ready(std::uint32_t frame) const = 0;
    // Sets `state` to the uninterrupted show's chip as the sound of `frame`
    // begins. Takes a few milliseconds; allocates nothing.
    virtual void drone_at(std::uint32_t frame, FmChip::State& state) = 0;
};

}  // namespace vz
