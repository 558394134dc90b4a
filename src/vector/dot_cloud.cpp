// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/dot_cloud.h"

namespace vz {

// Turns a fixed set of points by the shared spin angle and plots them flat around the screen
// centre. The angle moves on once per call, before the loop, so all the dots of a frame share one
// sine and cosine.
const std::array<Point3, 18> dot_cloud = {{
    {10, 10, 10},
    {20, 20, 20},
    {30, 30, 30},
    {5, 5, 5},
    {15, 15, 15},
    {25, 25, 25},
    {15, 15, 10},
    {25, 25, 10},
    {30, 30, 10},
    {20, 20, 10},
    {15, 15, 5},
    {20, 20, 5},
    {10, 10, 5},
    {5, 5, 25},
    {30, 30, 5},
    {20, 20, 15},
    {25, 30, 5},
    {30, 25, 15},
}};

namespace {

constexpr std::uint8_t dot_colour = 254;
constexpr std::int16_t centre_x = 160;
constexpr std::int16_t centre_y = 100;

}  // namespace

void draw_dot_cloud(SpinState& spin, Raster& raster) {
    advance_spin(spin);
    update_sin_cos(spin);
    raster.pen = dot_colour;
    for (const Point3& dot : dot_cloud) {
        spin.rot_in = dot;
        // rotate_x leaves rot_out.x alone, so without this the commit would carry over the
        // previous dot's x.
        spin.rot_out = dot;
        rotate_x(spin);
        commit_rotation(spin);
        rotate_y(spin);
        commit_rotation(spin);
        // Needs no commit, as the plot reads rot_out.
        rotate_z(spin);
        // Flat projection about the screen centre; the depth is dropped.
        plot_big(raster, static_cast<std::int16_t>(spin.rot_out.x + centre_x),
                 static_cast<std::int16_t>(spin.rot_out.y + centre_y));
    }
}

}  // namespace vz
