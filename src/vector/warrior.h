// SPDX-License-Identifier: GPL-3.0-or-later
// The spinning stick figure with its spear: 16 segments in 3D, turned about the
// vertical axis through column 160 and projected flat.
#pragma once

#include <array>

#include "raster/raster.h"
#include "vector/line.h"
#include "vector/spin.h"

namespace vz {

// Points 2k and 2k+1 are the ends of segment k.
extern const std::array<Point3, 32> warrior_model;

// The projected points of the latest frame (room for 100, 32 used).
using WarriorOutline = std::array<ScreenPoint, 100>;

// Advances the spin and plots the 32 turned points, updating the sine and
// cosine before every point.
void draw_warrior_points(SpinState& spin, Raster& raster, WarriorOutline& outline);
void draw_warrior_lines(Raster& raster, LineState& line, const WarriorOutline& outline);

}  // namespace vz
