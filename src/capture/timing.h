// The show's clock as the captures keep it: one frame per VGA refresh, at the
// 25.175 MHz dot clock over 800 dots by 449 lines (platform/vga.h), 125875/1796 frames a
// second (70.0863), with the sound laid on the same clock.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace vz::capture {

inline constexpr std::int64_t frame_rate_num = vga::frame_rate_num;
inline constexpr std::int64_t frame_rate_den = vga::frame_rate_den;

// Audio samples at `rate` that frames 1..frames cover: the sound of frame n
// ends where frame n+1 begins, so every frame's share is whole samples apart
// from the rounding down of each boundary.
constexpr std::uint64_t samples_through(std::uint32_t frames, std::int64_t rate) {
    return std::uint64_t(frames) * std::uint64_t(rate) * frame_rate_den / frame_rate_num;
}

}  // namespace vz::capture
