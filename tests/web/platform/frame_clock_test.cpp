// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz::web {
namespace {

// Checks the conversion between elapsed seconds and the number of the frame due, in both
// directions, and the rule for how far ahead of that a frame may begin.
constexpr double period = 1796.0 / 125875.0;  // one VGA frame, 14.268 ms

TEST(FrameClock, FramesFallDueOnePeriodApart) {
    struct Case {
        double elapsed;
        std::uint32_t due;
    };
    // Frame n falls due at (n - 1) periods, so the count is the whole periods elapsed plus one:
    // 70.086 gives 71.
    const Case cases[] = {
        {-1e-9, 0},  // before the start
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {0.0, 1},  // frame 1 at once
        {period * 0.999999, 1},
        {period * 1.000001, 2},
        {1.0, 71},                     // 70.086 periods in a second
        {60.0, 4206},                  // 4205.3 periods
        {5579 * period + 1e-9, 5580},  // the show's last frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(due_frame(c.elapsed), c.due) << "at " << c.elapsed << " s";
}

TEST(FrameClock, EachFrameIsDueAtItsMomentAndNotBefore) {
    for (std::uint32_t frame = 1; frame <= 6000; ++frame) {
        const double at = frame_due_at(frame);
        ASSERT_EQ(due_frame(at), frame) << "frame " << frame << " at " << at << " s";
        // The closest double below the due time must still give the previous frame; for frame 1
        // that is a negative time and frame 0.
        ASSERT_EQ(due_frame(std::nextafter(at, -1.0)), frame - 1)
            << "frame " << frame << " just before " << at;
    }
}

TEST(FrameClock, TheShowMayRunAheadByTheLead) {
    // The arguments are frame, due frame and lead: 13 may begin at 10 + 3, 14 may not.
    EXPECT_TRUE(may_begin(1, 0, 1));
    EXPECT_FALSE(may_begin(2, 0, 1));
    EXPECT_TRUE(may_begin(13, 10, 3));
    EXPECT_FALSE(may_begin(14, 10, 3));
}

}  // namespace
}  // namespace vz::web
