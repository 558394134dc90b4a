// SPDX-License-Identifier: GPL-3.0-or-later
// The field's wave terms, for the test that bounds their error.
#pragma once

#include <cstdint>

#include "bump/field.h"

namespace vz {

// columns[x] = amplitude * sin(x * k) and rows[y] = amplitude * cos(y * k), each
// scaled by 2^24 and rounded to an integer, from approximations within 1e-12 of
// the library's sin and cos. False, touching nothing, where they do not apply
// (|k| or |amplitude| too large); render_field then evaluates every term exactly.
bool field_wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows);

}  // namespace vz
