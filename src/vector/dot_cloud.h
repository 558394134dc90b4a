// SPDX-License-Identifier: GPL-3.0-or-later
// The tumbling cloud of 18 dots behind the greetings.
#pragma once

#include <array>

#include "raster/raster.h"
#include "vector/spin.h"

namespace vz {

extern const std::array<Point3, 18> dot_cloud;

// One spin step, then each dot through x, commit, y, commit, z, drawn as a 2x2
// block at (160 + x, 100 + y) in colour 254; the pen is left at 254.
void draw_dot_cloud(SpinState& spin, Raster& raster);

}  // namespace vz
