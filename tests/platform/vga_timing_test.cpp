// SPDX-License-Identifier: GPL-3.0-or-later
// The frame rate the captures keep is the VGA's own: it must agree with mode
// 13h's timing in platform/vga.h (the window's beam is built on it directly).
// Checked when this file compiles.
#include "capture/timing.h"
#include "platform/vga.h"

namespace vz {

static_assert(capture::frame_rate_num == vga::frame_rate_num &&
              capture::frame_rate_den == vga::frame_rate_den);
}  // namespace vz
