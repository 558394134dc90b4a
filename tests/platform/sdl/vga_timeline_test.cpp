#include "platform/sdl/vga_timeline.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(VgaTimeline, FramesLastOneRefreshOfTheModeAndBeginInTheirRetrace) {
    struct Case {
        std::int64_t ns;
        BeamPosition beam;
    };
    const Case cases[] = {
        {0, {0, true}},
        {63'555, {0, true}},      // the second retrace line ends at 1600 dots
        {63'556, {0, false}},
        {14'268'123, {0, false}},  // 359200 dots at 25.175 MHz are 14268123.14 ns
        {14'268'124, {1, true}},
        {28'536'247, {2, true}},
        {79'616'127'111, {5580, true}},  // a whole show at 70.0863 frames a second
        {79'616'127'110, {5579, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(beam_position(nanoseconds(c.ns)), c.beam) << c.ns;
    EXPECT_EQ(frame_start(1), nanoseconds(14'268'124));
    EXPECT_EQ(frame_start(5580), nanoseconds(79'616'127'111));
}

TEST(VgaTimeline, PollsReportEachRetraceOnceAndNeverLoseOneBetweenPolls) {
    struct Case {
        std::int64_t us;
        bool active;
        bool began;
        const char* what;
    };
    // Frame n begins at n * 14268.12 us; its retrace lasts 63.56 us.
    const Case cases[] = {
        {10, true, false, "inside the retrace the mode switch began"},
        {100, false, false, "that retrace is over"},
        {14'270, true, true, "frame 1 begins"},
        {14'300, true, false, "still frame 1's retrace"},
        {14'400, false, false, "frame 1 drawn"},
        {28'700, true, true, "frame 2's retrace ended before this late poll: still reported"},
        {28'800, false, false, "reported once only"},
        {71'341, true, true, "frame 5 begins"},
        {85'700, false, false, "frame 6's retrace passed while the show was busy: missed"},
        {99'900, true, true, "frame 7 begins"},
    };
    VgaTimeline timeline(nanoseconds(0));
    for (const Case& c : cases) {
        const VgaTimeline::Poll poll = timeline.poll(microseconds(c.us));
        EXPECT_EQ(poll.active, c.active) << c.us << " us: " << c.what;
        EXPECT_EQ(poll.began, c.began) << c.us << " us: " << c.what;
    }
    EXPECT_EQ(timeline.frames_reported(), 7);
}

TEST(VgaTimeline, RestartBeginsAFrameAndNextRetraceCountsFromIt) {
    VgaTimeline timeline(nanoseconds(0));
    timeline.poll(microseconds(50'000));
    const nanoseconds start = microseconds(1'000'000);
    timeline.restart(start);
    EXPECT_EQ(timeline.frames_reported(), 0);
    EXPECT_EQ(timeline.next_retrace(start + microseconds(100)), start + frame_start(1));
    EXPECT_EQ(timeline.next_retrace(start + frame_start(1)), start + frame_start(2));
    EXPECT_FALSE(timeline.poll(start + microseconds(100)).active);
    EXPECT_TRUE(timeline.poll(start + frame_start(1)).began);
}

}  // namespace
}  // namespace vz
