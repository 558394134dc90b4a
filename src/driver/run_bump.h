// SPDX-License-Identifier: GPL-3.0-or-later
// Act three's frame loop.
#pragma once

#include <cstdint>

#include "driver/show.h"

namespace vz {

// The field lit and shown, bump_frames times, its scale stepped up or down
// after each frame. Counts bump_frames down to 0 and leaves field_surface the
// target.
enum class BumpDirection : std::uint8_t { up, down };
void run_bump(Show& show, BumpDirection direction);

}  // namespace vz
