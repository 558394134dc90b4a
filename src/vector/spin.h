// The rotation engine shared by the spinning figure and the dot cloud: one spin
// angle that grows a step per drawn frame, its sine and cosine, and an input and
// an output triple that the plane operations turn one plane at a time.
#pragma once

#include <cstdint>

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
// Each writes two coordinates of rot_out from rot_in, rounding half to even.
void rotate_x(SpinState& spin);
void rotate_y(SpinState& spin);
void rotate_z(SpinState& spin);
void commit_rotation(SpinState& spin);

}  // namespace vz
