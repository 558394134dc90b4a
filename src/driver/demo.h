// SPDX-License-Identifier: GPL-3.0-or-later
// The whole show: start-up, the four acts, shutdown.
#pragma once

#include <cstdint>

#include "driver/show.h"

namespace vz {

// The frames the show plays when nothing ends it early.
inline constexpr std::uint32_t show_frames = 5580;

// Plays the show on show.platform and ends in shutdown, whether it ran to the end
// or Esc stopped it. Nothing of the show runs after the platform's exit_program.
void demo_main(Show& show);
// Silence, text mode, ".done.", status 0.
void shutdown(Platform& platform);

void act_one(Show& show);
void act_two(Show& show);
void act_three(Show& show);
void act_four(Show& show);

}  // namespace vz
