// SPDX-License-Identifier: GPL-3.0-or-later
// The soundtrack: one sustained FM tone on the OPL2's channel 0, programmed once
// and left to play by itself, with every register cleared at both ends.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace vz {

// Select, three status reads to let the chip latch the address, the data, then
// sixteen status reads for the data write to settle. Status values are ignored.
void opl_write(Platform& platform, std::uint8_t reg, std::uint8_t value);
// Writes 0 to every register from F5h down to 01h: 245 writes.
void opl_silence(Platform& platform);
// Programs the drone on channel 0 and keys it on (the key-on write comes last).
void start_drone(Platform& platform);

}  // namespace vz
