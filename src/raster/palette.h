// SPDX-License-Identifier: GPL-3.0-or-later
// The show's two palettes, each loaded whole (256 entries from index 0).
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace vz {

// Black through deep blue and light blue to white, 8-bit R, G, B per entry.
extern const std::array<std::uint8_t, 768> bump_palette;

// Entry i gets the grey level i >> 2: four entries to each of the 64 levels.
void set_grey_palette(Platform& platform);
// bump_palette with every component shifted down to the DAC's 6 bits.
void load_bump_palette(Platform& platform);

}  // namespace vz
