// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/frame_clock.h"

#include <cmath>

#include "platform/vga.h"

namespace vz::web {

using vga::frame_rate_den;
using vga::frame_rate_num;

std::uint32_t due_frame(double elapsed_seconds) {
    if (!(elapsed_seconds >= 0.0)) return 0;  // before the start, or no clock (NaN)
    const double frames =
        std::floor(elapsed_seconds * double(frame_rate_num) / double(frame_rate_den));
    if (frames >= 4294967000.0) return 4294967295u;
    // The product rounds, so the estimate can be one off next to a boundary:
    // settle it against frame_due_at, so that a frame is never due before the
    // moment that function gives for it.
    auto frame = static_cast<std::uint32_t>(frames) + 1;
    while (frame > 1 && frame_due_at(frame) > elapsed_seconds) --frame;
    while (frame_due_at(frame + 1) <= elapsed_seconds) ++frame;
    return frame;
}

double frame_due_at(std::uint32_t frame) {
    if (frame <= 1) return 0.0;
    return double(frame - 1) * double(frame_rate_den) / double(frame_rate_num);
}

}  // namespace vz::web
