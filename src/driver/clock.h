// SPDX-License-Identifier: GPL-3.0-or-later
// The frame clock and the Esc test on which every act counts its time.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vz {

// Returns at the next change of the retrace status from off to on: one frame.
// Called during a retrace, it first lets that retrace end.
void wait_retrace(Platform& platform);
// True exactly when the latest scan code is Esc pressed (01h).
bool escape_pressed(Platform& platform);
// Leaves whatever the show is doing for its shutdown. Only demo_main catches it.
[[noreturn]] void abort_show();
// n frames, each followed by the Esc test; a positive test ends the show.
void hold(Platform& platform, std::uint16_t n);

}  // namespace vz
