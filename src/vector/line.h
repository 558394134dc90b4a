// SPDX-License-Identifier: GPL-3.0-or-later
// Bresenham lines between screen points, plotted with the pen.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace vz {

struct ScreenPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// End point and steps of the line being walked; every call sets all four first.
struct LineState {
    std::int16_t end_x = -1;
    std::int16_t end_y = -1;
    std::int16_t step_x = -1;
    std::int16_t step_y = -1;
};

// Walks from `second` to `first`: the order picks the pixels, so it matters.
void draw_line(Raster& raster, LineState& line, ScreenPoint first, ScreenPoint second);

}  // namespace vz
