// render_field's wave terms, for the test that bounds their error, and its
// vector versions, for the tests that check each one.
#pragma once

#include <cstdint>

#include "bump/field.h"

namespace vz {

// columns[x] = amplitude * sin(x * k) and rows[y] = amplitude * cos(y * k), each
// scaled by 2^24 and rounded to an integer, from approximations within 1e-12 of
// the library's sin and cos. False, touching nothing, where they do not apply
// (|k| or |amplitude| too large); render_field then evaluates every term exactly.
bool field_wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows);

// The vectors render_field fills its rows and finds the pixels near a half
// with: it takes the widest the processor has (AVX2 and AVX-512 on x86-64 only).
enum class FieldVectors { plain, avx2, avx512 };
bool field_vectors_run(FieldVectors vectors);
// render_field on the given vectors, which must run here.
void render_field_with(FieldVectors vectors, FieldState& field, Raster& raster);

}  // namespace vz
