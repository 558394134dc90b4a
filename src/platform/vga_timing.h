// SPDX-License-Identifier: GPL-3.0-or-later
// Sound laid on the VGA's clock: one frame per refresh at 125875/1796 frames a
// second (platform/vga.h), for the page and the recorder alike.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace vz::vga {

// Audio samples at `rate` that frames 1..frames cover: the sound of frame n
// ends where frame n+1 begins, so every frame's share is whole samples apart
// from the rounding down of each boundary.
constexpr std::uint64_t samples_through(std::uint32_t frames, std::int64_t rate) {
    return std::uint64_t(frames) * std::uint64_t(rate) * frame_rate_den / frame_rate_num;
}

}  // namespace vz::vga
