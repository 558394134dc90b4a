// SPDX-License-Identifier: GPL-3.0-or-later
// Moments of the show. The show is a pure function of its frame number, so a
// moment is a frame: written as a whole number it is that frame; written as a
// time ("62.5", "62s", "1:02.5") it is the frame on screen then, frame k being
// on screen from (k - 1) x 1796/125875 s (mode 13h's refresh) until frame k+1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/demo.h"

namespace vz::seek {

// The first frame of each act, as the uninterrupted show plays them.
inline constexpr std::array<std::uint32_t, 4> act_starts = {1, 921, 2161, 2861};

// The act (1 to 4) frame `frame` belongs to.
int act_of(std::uint32_t frame);

// The frame on screen `numerator / denominator` seconds into the show (frame 1
// at 0 s); the count goes on past the show's last frame.
std::uint64_t frame_at(unsigned __int128 numerator, unsigned __int128 denominator);

// Reads WHEN: a frame from 1 to show_frames, or a time within the show. On a
// mistake returns nullopt with `error` naming `option` and what was wrong.
std::optional<std::uint32_t> parse_when(std::string_view text, std::string_view option,
                                        std::string& error);

// "m:ss.cc": the earliest hundredth of a second at which `frame` is on screen,
// so that parse_when() of the text gives the frame back.
std::string moment_text(std::uint32_t frame);

// What a seek says it reached: "1:02.50 · frame 4381 · act four" (UTF-8).
std::string moment_note(std::uint32_t frame);

}  // namespace vz::seek
