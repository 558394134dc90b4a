// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "driver/abort.h"
#include "driver/clock.h"
#include "platform/headless.h"

namespace vz {
namespace {

TEST(Clock, EveryWaitIsOneFrameEvenInsideARetrace) {
    HeadlessPc pc;
    std::uint32_t observed = 0;
    pc.set_observer([&](std::uint32_t frame, const Surface&, const HeadlessPc::Dac&) {
        EXPECT_EQ(frame, observed + 1);
        observed = frame;
    });
    wait_retrace(pc);
    EXPECT_EQ(pc.frames(), 1u);
    while (!pc.retrace_active()) {}
    ASSERT_EQ(pc.frames(), 2u);  // now inside frame 2's retrace
    wait_retrace(pc);            // must let it end and wait for the next one
    EXPECT_EQ(pc.frames(), 3u);
    EXPECT_EQ(observed, 3u);
}

TEST(Clock, HoldTestsEscAfterEveryFrame) {
    struct Case {
        std::uint32_t esc_frame;
        bool aborts;
        std::uint32_t frames;
    };
    const Case cases[] = {
        {0, true, 1},     // held from the start: still one frame first
        {40, true, 40},   // seen after the last wait
        {41, false, 40},  // too late for this hold
        {17, true, 17},
    };
    for (const Case& c : cases) {
        HeadlessPc pc({{c.esc_frame, 0x01}});
        bool aborted = false;
        try {
            hold(pc, 40);
        } catch (const ShowAborted&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.aborts) << "Esc at " << c.esc_frame;
        EXPECT_EQ(pc.frames(), c.frames) << "Esc at " << c.esc_frame;
    }
}

TEST(Clock, OnlyEscPressedCounts) {
    struct Case {
        std::uint8_t code;
        bool pressed;
    };
    const Case cases[] = {{0x01, true}, {0x81, false}, {0x00, false}, {0x1E, false}};
    for (const Case& c : cases) {
        HeadlessPc pc({{0, c.code}});
        EXPECT_EQ(escape_pressed(pc), c.pressed) << int(c.code);
    }
}

}  // namespace
}  // namespace vz
