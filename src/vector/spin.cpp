// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector/spin.h"

#include <cmath>

namespace vz {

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

}  // namespace vz
