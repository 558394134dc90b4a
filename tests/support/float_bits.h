// SPDX-License-Identifier: GPL-3.0-or-later
// A float32's bit pattern, for comparisons that must hold bit for bit (and
// print as a number that tells two nearby floats apart).
#pragma once

#include <bit>
#include <cstdint>

namespace vz::test {

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

}  // namespace vz::test
