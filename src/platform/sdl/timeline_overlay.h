// SPDX-License-Identifier: GPL-3.0-or-later
// The thin timeline a seek shows along the bottom of the picture: the show as
// four stretches, one an act, lit up to the frame sought, and a tick there.
// Drawn in the window's pixels only, as the notes are, out of a few
// rectangles that each way to the window fills itself.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sdl/geometry.h"
#include "platform/sdl/seek_keys.h"

namespace vz {

struct TimelineBar {
    std::uint32_t frame = 0;  // the frame sought; 0: no bar
    ShowOutline show;
};

enum class TimelineInk { track, played, tick };

// Red, green, blue.
inline constexpr std::uint8_t timeline_track[3] = {0x50, 0x50, 0x68};
inline constexpr std::uint8_t timeline_played[3] = {0xF0, 0xF0, 0xF0};
inline constexpr std::uint8_t timeline_tick[3] = {0xFF, 0xC0, 0x40};

inline const std::uint8_t* timeline_colour(TimelineInk ink) {
    return ink == TimelineInk::track    ? timeline_track
           : ink == TimelineInk::played ? timeline_played
                                        : timeline_tick;
}

struct TimelineRect {
    Box box;
    TimelineInk ink = TimelineInk::track;
};

// Every rectangle of `bar` over `picture`, in drawing order; `scale` as the
// notes' (overlay_scale). None when there is no bar.
struct TimelineRects {
    std::array<TimelineRect, 9> rects{};  // four tracks, four lit parts, the tick
    int count = 0;
};
TimelineRects timeline_rects(const Box& picture, const TimelineBar& bar, int scale);

}  // namespace vz
