// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest printers for the records tests compare, so that a failure shows
// their fields rather than their bytes. A test that compares one includes this.
#pragma once

#include <ostream>

#include "bump/bump.h"
#include "bump/field.h"
#include "driver/isa.h"
#include "vector/spin.h"

namespace vz {

inline void PrintTo(Isa isa, std::ostream* out) { *out << isa_name(isa); }
inline void PrintTo(const Point3& p, std::ostream* out) {
    *out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
inline void PrintTo(const BumpState& b, std::ostream* out) {
    *out << "{light " << b.light_x << ", " << b.light_y << "; n " << b.nx << ", " << b.ny << "; x "
         << b.x << ", j " << b.j << "; d " << b.dx << ", " << b.dy << "}";
}
inline void PrintTo(const FieldState& f, std::ostream* out) {
    *out << "{column " << f.column << ", row " << f.row << ", value " << f.value << ", scale "
         << std::hexfloat << f.field_scale << ", step " << f.field_step << ", amplitude "
         << f.field_amplitude << std::defaultfloat << ", bump_frames " << f.bump_frames << "}";
}

}  // namespace vz
