// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/warrior.h"

namespace vz {

// clang-format off
const std::array<Point3, 32> warrior_model = {{
    // Head: a closed eight-sided outline.
    {147, 53, 5}, {148, 47, 5},
    {148, 47, 5}, {154, 41, 5},
    {154, 41, 5}, {166, 41, 5},
    {166, 41, 5}, {170, 45, 5},
    {170, 45, 5}, {172, 53, 5},
    {172, 53, 5}, {154, 57, 5},
    {154, 57, 5}, {150, 56, 5},
    {150, 56, 5}, {147, 53, 5},
    // Body, neck to hip, and the two legs from the hip.
    {159, 57, 4}, {161, 123, -20},
    {161, 123, -20}, {138, 168, 0},
    {161, 123, -20}, {188, 166, 10},
    // Arms: outstretched hand to shoulder, shoulder to the hand at the spear.
    {108, 87, 5}, {161, 80, -5},
    {161, 80, -5}, {200, 87, 5},
    // Spear: shaft from butt to tip, then the two barbs of its head.
    {200, 152, -10}, {195, 59, 10},
    {190, 69, 9}, {195, 59, 10},
    {195, 59, 10}, {200, 68, 9},
}};
// clang-format on

namespace {

constexpr std::int16_t spin_axis_x = 160;  // the figure turns about this column

ScreenPoint project_and_plot(SpinState& spin, Raster& raster, const Point3& p) {
    const Point3 centred{static_cast<std::int16_t>(p.x - spin_axis_x), p.y, p.z};
    spin.rot_in = centred;
    spin.rot_out = centred;
    rotate_y(spin);
    // Flat projection: the row is the model's, the depth is dropped.
    const ScreenPoint screen{static_cast<std::int16_t>(spin.rot_out.x + spin_axis_x),
                             spin.rot_out.y};
    plot(raster, screen.x, screen.y);
    return screen;
}

}  // namespace

void draw_warrior_points(SpinState& spin, Raster& raster, WarriorOutline& outline) {
    advance_spin(spin);
    for (std::size_t i = 0; i < warrior_model.size(); ++i) {
        update_sin_cos(spin);
        outline[i] = project_and_plot(spin, raster, warrior_model[i]);
    }
}

void draw_warrior_lines(Raster& raster, LineState& line, const WarriorOutline& outline) {
    // Each segment is walked from its odd end to its even end.
    for (std::size_t k = 0; k < warrior_model.size() / 2; ++k)
        draw_line(raster, line, outline[2 * k], outline[2 * k + 1]);
}

}  // namespace vz
