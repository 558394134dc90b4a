// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/line.h"

namespace vz {

namespace {

// The step from the start toward the end along one axis, and the distance:
// -1 when the end is at or before the start (at equality the step is never taken).
std::int16_t step_toward(std::int16_t start, std::int16_t end, std::uint16_t& distance) {
    std::int16_t d = static_cast<std::int16_t>(start - end);
    if (d >= 0) {
        distance = static_cast<std::uint16_t>(d);
        return -1;
    }
    distance = static_cast<std::uint16_t>(-d);
    return 1;
}

}  // namespace

void draw_line(Raster& raster, LineState& line, ScreenPoint first, ScreenPoint second) {
    line.end_x = first.x;
    line.end_y = first.y;
    std::uint16_t dx = 0, dy = 0;
    line.step_x = step_toward(second.x, first.x, dx);
    line.step_y = step_toward(second.y, first.y, dy);
    const std::uint16_t a = static_cast<std::uint16_t>(2 * dx);
    const std::uint16_t b = static_cast<std::uint16_t>(2 * dy);

    std::int16_t x = second.x, y = second.y;
    plot(raster, x, y);
    if (a > b) {
        // Wider than tall: one pixel per column; the cross step is decided on the
        // error term before the step, and a tie at 0 takes it.
        std::int16_t e = static_cast<std::int16_t>(b - a / 2);
        while (x != line.end_x) {
            if (e >= 0) {
                y = static_cast<std::int16_t>(y + line.step_y);
                e = static_cast<std::int16_t>(e - a);
            }
            x = static_cast<std::int16_t>(x + line.step_x);
            e = static_cast<std::int16_t>(e + b);
            plot(raster, x, y);
        }
    } else {
        // Taller than wide, diagonal or a single point: one pixel per row.
        std::int16_t e = static_cast<std::int16_t>(a - b / 2);
        while (y != line.end_y) {
            if (e >= 0) {
                x = static_cast<std::int16_t>(x + line.step_x);
                e = static_cast<std::int16_t>(e - b);
            }
            y = static_cast<std::int16_t>(y + line.step_y);
            e = static_cast<std::int16_t>(e + a);
            plot(raster, x, y);
        }
    }
}

}  // namespace vz
