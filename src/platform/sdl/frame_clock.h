// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's frame clock takes its time from: the steady clock, or a
// test's clock that moves only when told, so that the pace of a whole show can
// be checked in milliseconds.
#pragma once

#include <chrono>

namespace vz {

using Nanos = std::chrono::nanoseconds;

class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual Nanos now() = 0;
    // Returns at `when` (or at once, if that has passed).
    virtual void sleep_until(Nanos when) = 0;
};

// std::chrono::steady_clock, and a thread's sleep.
FrameClock& steady_frame_clock();

}  // namespace vz
