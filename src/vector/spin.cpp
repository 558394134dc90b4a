#include "vector/spin.h"

#include <cmath>

namespace vz {

namespace {

// Nearest integer, ties to even (the default rounding mode), as a coordinate.
std::int16_t rnd(double v) { return static_cast<std::int16_t>(std::nearbyint(v)); }

}  // namespace

void advance_spin(SpinState& spin) {
    // A single-precision addition: the angle accumulates float32 rounding.
    spin.spin_angle = spin.spin_angle + spin.spin_step;
}

void update_sin_cos(SpinState& spin) {
    // The angle reaches about 57 radians and is not reduced first; glibc's double
    // sin and cos reduce exactly, and their results round to the correctly
    // rounded float32 at every angle the show visits (checked by the tests).
    const double angle = spin.spin_angle;
    spin.spin_sin = static_cast<float>(std::sin(angle));
    spin.spin_cos = static_cast<float>(std::cos(angle));
}

// The products of a 16-bit coordinate and a float32 are exact in double; only
// their sum is rounded, once, to the coordinate.

void rotate_x(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double y = spin.rot_in.y, z = spin.rot_in.z;
    spin.rot_out.y = rnd(y * s - z * c);
    spin.rot_out.z = rnd(y * c + z * s);
}

void rotate_y(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double x = spin.rot_in.x, z = spin.rot_in.z;
    spin.rot_out.x = rnd(x * s - z * c);
    spin.rot_out.z = rnd(z * s + x * c);
}

// A reflection, not a turn: y is negated, then (x, -y) is turned by the angle.
void rotate_z(SpinState& spin) {
    const double s = spin.spin_sin, c = spin.spin_cos;
    const double x = spin.rot_in.x, y = spin.rot_in.y;
    spin.rot_out.x = rnd(x * c + y * s);
    spin.rot_out.y = rnd(x * s - y * c);
}

void commit_rotation(SpinState& spin) { spin.rot_in = spin.rot_out; }

}  // namespace vz
