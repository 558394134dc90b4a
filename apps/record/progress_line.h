// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's progress on a terminal.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "driver/demo.h"

namespace vz::record {

// "frame 1234 of 5580  22%  7012 frames/s  0:03 left", redrawn in place on a
// terminal a few times a second.
class ProgressLine {
public:
    void update(std::uint32_t frame, bool last = false) {
        last_ = frame;
        const auto now = std::chrono::steady_clock::now();
        if (!last && frame < show_frames && now - shown_ < std::chrono::milliseconds(200)) return;
        shown_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? frame / seconds : 0;
        const double left =
            rate > 0 && frame < show_frames && !last ? (show_frames - frame) / rate : 0;
        std::fprintf(stderr, "\rframe %u of %u  %3u%%  %.0f frames/s  %d:%02d left ", frame,
                     show_frames, unsigned(100.0 * std::min(frame, show_frames) / show_frames),
                     rate, int(left) / 60, int(left) % 60);
    }
    // The line as the capture ended, which may be early (Esc) or between redraws.
    ~ProgressLine() {
        if (last_ == 0) return;
        update(last_, true);
        std::fputc('\n', stderr);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
    std::uint32_t last_ = 0;
};

}  // namespace vz::record
