// SPDX-License-Identifier: GPL-3.0-or-later
// The show played with seeks: a machine that offers seeking (the window, the
// page) throws SeekRequest out of the show from any of its operations; the
// show is dropped there, as an Esc leaves it (nothing on the way out touches
// it, no shutdown runs), and a fresh one is played unseen up to the frame
// asked for. A seek never edits a running show.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace vz::seek {

struct SeekRequest {
    std::uint32_t frame = 1;  // 1 to show_frames
};

// A show already on its way to `frame` (a parked show): plays it on `live`
// from `frame` on until it ends and says true, throwing what it throws; or
// says false at once if there is none.
using PlayNearby = std::function<bool(Platform& live, std::uint32_t frame)>;

// Plays the show on `live` from frame `first`, starting afresh at every
// SeekRequest, until a show ends. Before each play `starting(frame)` is told
// the frame the live machine will show first, to set its sound there (see
// DroneTimeline::seek). Each play is `nearby`'s if it has one, else a fresh
// show's played unseen from frame 1. Shows are made between plays, never
// during one.
void play(Platform& live, std::uint32_t first, const std::function<void(std::uint32_t)>& starting,
          const PlayNearby& nearby = {});

}  // namespace vz::seek
