// SPDX-License-Identifier: GPL-3.0-or-later
// The show's clock in a browser: frame n is due (n - 1) VGA frame periods after
// the show starts, at 125875/1796 frames a second, whatever the display's
// refresh rate. The elapsed time comes from the audio clock, or from the page's
// own clock when there is no sound.
#pragma once

#include <cstdint>

namespace vz::web {

// The frame due `elapsed_seconds` after the start: 1 from the start on, 0 before.
std::uint32_t due_frame(double elapsed_seconds);
// Seconds from the start to the moment `frame` (from 1) is due.
double frame_due_at(std::uint32_t frame);

// How far the show may run ahead of the clock: frame `next` may begin once it
// is at most `lead` frames past the due frame (register writes then reach the
// sound before they are heard, and a picture is ready before its moment).
constexpr bool may_begin(std::uint32_t next, std::uint32_t due, std::uint32_t lead) {
    return next <= due + lead;
}

}  // namespace vz::web
