// SPDX-License-Identifier: GPL-3.0-or-later
// An FmChip's state as plain bytes. The emulator's chip record points into
// itself (every slot at its channel, its chip, its modulation input and its
// tremolo; every channel at its slots, its pair, its chip and its outputs), so
// a byte copy is valid only where it was taken: the state keeps the address it
// was taken at, and a restore moves each of those pointers by the distance to
// the record it lands in.
#pragma once

#include <cstdint>
#include <type_traits>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "platform/fm/fm_chip.h"

namespace vz {

struct FmChip::State {
    opl3_chip chip;
    std::uintptr_t address = 0;  // where `chip` lived when saved
    Opl2Gate gate;
    DcBlocker dc{dc_cutoff_hz, rate_hz};
};
static_assert(std::is_trivially_copyable_v<FmChip::State>);

// Moves every pointer of `chip` that points into the record once at `from`
// into the same place of the record at `to`. A null pointer stays null.
void relocate(opl3_chip& chip, std::uintptr_t from, std::uintptr_t to);

}  // namespace vz
