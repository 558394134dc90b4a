// SPDX-License-Identifier: GPL-3.0-or-later
// The rotation engine shared by the spinning figure and the dot cloud: one spin
// angle that grows a step per drawn frame, its sine and cosine, and an input and
// an output triple that the plane operations turn one plane at a time.
#pragma once

#include <cstdint>

#include "raster/rounding.h"

namespace vz {

struct Point3 {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    bool operator==(const Point3&) const = default;
};

// The one spin state of the show; the dot cloud starts where the figure stopped.
// Reals are float32 between operations, computed in double inside them.
struct SpinState {
    float spin_angle = 0.0f;   // radians, never reduced
    float spin_step = 0.017f;  // 0x3C8B4396
    float spin_sin = 0.0f;
    float spin_cos = 0.0f;
    Point3 rot_out;
    Point3 rot_in;
};

void advance_spin(SpinState& spin);
void update_sin_cos(SpinState& spin);

// The plane operations are inline: the figure and the dot cloud chain them
// point by point, and apart each would pass its coordinates through memory.

// Nearest integer, ties to even, as a coordinate.
inline std::int16_t round_to_coordinate(double v) {
    return static_cast<std::int16_t>(rounded_bits(v));
}

// Each writes two coordinates of rot_out from rot_in, rounding half to even.
// The products of a 16-bit coordinate and a float32 are exact in double; only
// their sum is rounded, once, to the coordinate.
inline void rotate_x(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double y = spin.rot_in.y, z = spin.rot_in.z;
    spin.rot_out.y = round_to_coordinate(y * s - z * c);
    spin.rot_out.z = round_to_coordinate(y * c + z * s);
}

inline void rotate_y(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double x = spin.rot_in.x, z = spin.rot_in.z;
    spin.rot_out.x = round_to_coordinate(x * s - z * c);
    spin.rot_out.z = round_to_coordinate(z * s + x * c);
}

// A reflection, not a turn: y is negated, then (x, -y) is turned by the angle.
inline void rotate_z(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double x = spin.rot_in.x, y = spin.rot_in.y;
    spin.rot_out.x = round_to_coordinate(x * c + y * s);
    spin.rot_out.y = round_to_coordinate(x * s - y * c);
}

inline void commit_rotation(SpinState& spin) { spin.rot_in = spin.rot_out; }

}  // namespace vz
