// SPDX-License-Identifier: GPL-3.0-or-later
// Rounding to an integer without a call into the maths library. Adding
// 1.5 * 2^52 rounds any |v| < 2^51 to an integer under the default rounding
// mode, ties to even, exactly as nearbyint does; the integer then sits in the
// low bits of the sum's representation, two's complement. The field's heights
// and the rotations' coordinates are rounded so, and the field's vector code
// adds the shift to four doubles at once.
#pragma once

#include <cstdint>

namespace vz {

inline constexpr double round_shift = 6755399441055744.0;

// The low bits of the rounded v, as two's complement: cast to the width wanted.
inline std::uint64_t rounded_bits(double v) {
    return __builtin_bit_cast(std::uint64_t, v + round_shift);
}

}  // namespace vz
