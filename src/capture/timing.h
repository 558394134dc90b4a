// SPDX-License-Identifier: GPL-3.0-or-later
// The show's clock as the captures keep it: the VGA's own (platform/vga.h),
// 70.0863 frames a second, with the sound laid on the same clock.
#pragma once

#include <cstdint>

#include "platform/vga.h"
#include "platform/vga_timing.h"

namespace vz::capture {

inline constexpr std::int64_t frame_rate_num = vga::frame_rate_num;
inline constexpr std::int64_t frame_rate_den = vga::frame_rate_den;

using vga::samples_through;

}  // namespace vz::capture
