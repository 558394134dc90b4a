// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/vga_timeline.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// The boundaries are tested from both sides, one nanosecond apart. A boundary between two
// nanoseconds belongs to the later one: a frame lasts 14268123.14 ns, so 14'268'123 is still frame
// 0 and 14'268'124 opens frame 1. Rounding comes after the multiplication: frame 5580 begins at
// 79'616'127'111, whereas 5580 times the rounded 14'268'124 would be almost 5 us late.
TEST(VgaTimeline, FramesLastOneRefreshOfTheModeAndBeginInTheirRetrace) {
    struct Case {
        std::int64_t ns;
        BeamPosition beam;
    };
    const Case cases[] = {
        {0, {0, true}},
        {63'555, {0, true}},  // the second retrace line ends at 1600 dots
        {63'556, {0, false}},
        {14'268'123, {0, false}},  // 359200 dots at 25.175 MHz are 14268123.14 ns
        {14'268'124, {1, true}},
        {28'536'247, {2, true}},
        {79'616'127'111, {5580, true}},  // a whole show at 70.0863 frames a second
        {79'616'127'110, {5579, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(beam_position(nanoseconds(c.ns)), c.beam) << c.ns;
    // frame_start gives the first nanosecond at which beam_position reports that frame; tests
    // below poll exactly there and expect the frame to begin.
    EXPECT_EQ(frame_start(1), nanoseconds(14'268'124));
    EXPECT_EQ(frame_start(5580), nanoseconds(79'616'127'111));
}

// The rows are one sequence on one timeline, so their order matters. The polls at 28'700 and
// 85'700 both come after their frame's retrace has ended, but the poll before the first had found
// the retrace over, while the poll before the second was still inside frame 5's.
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
    // Four polls said began, for frames 1, 2, 5 and 7. The count is 7 because it follows the frame
    // number, passing over frames that were not reported.
    EXPECT_EQ(timeline.frames_reported(), 7);
}

TEST(VgaTimeline, RestartBeginsAFrameAndNextRetraceCountsFromIt) {
    VgaTimeline timeline(nanoseconds(0));
    timeline.poll(microseconds(50'000));
    const nanoseconds start = microseconds(1'000'000);
    timeline.restart(start);
    EXPECT_EQ(timeline.frames_reported(), 0);
    EXPECT_EQ(timeline.next_retrace(start + microseconds(100)), start + frame_start(1));
    // A time exactly on a frame's start gets the start after it, so a caller that sleeps until the
    // returned time and asks again moves on by a frame.
    EXPECT_EQ(timeline.next_retrace(start + frame_start(1)), start + frame_start(2));
    EXPECT_FALSE(timeline.poll(start + microseconds(100)).active);
    EXPECT_TRUE(timeline.poll(start + frame_start(1)).began);
}

TEST(VgaTimeline, ASeekReportsItsFrameAtTheFirstPollAndThePaceGoesOnFromThere) {
    struct Case {
        const char* name;
        nanoseconds first_poll;  // after the restart
        bool held;
    };
    // A retrace lasts 63.56 us, so the row at 500 us shows that the frame sought is reported even
    // when the first poll comes long after its retrace.
    const Case cases[] = {
        {"polled at once", microseconds(2), false},
        {"polled after the retrace has ended", microseconds(500), false},
        {"held: paused on the frame", microseconds(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VgaTimeline timeline(nanoseconds(0));
        timeline.poll(microseconds(50'000));
        const nanoseconds start = microseconds(1'000'000);
        timeline.restart_at(start, 4381, c.held);
        const VgaTimeline::Poll first = timeline.poll(start + c.first_poll);
        EXPECT_TRUE(first.active);
        EXPECT_TRUE(first.began);
        EXPECT_EQ(timeline.retraces_reported(), 4381);
        EXPECT_EQ(timeline.paused(), c.held);
        // A held timeline is paused, so no later frame would come for the checks below.
        if (c.held) continue;
        EXPECT_FALSE(timeline.poll(start + frame_start(1) - microseconds(1)).began);
        EXPECT_TRUE(timeline.poll(start + frame_start(1)).began) << "one frame after the seek";
        EXPECT_EQ(timeline.retraces_reported(), 4382);
    }
}

// A show that polls every 100 us from `from` to `to`: the real times at which
// it saw a frame begin.
std::vector<nanoseconds> poll_through(VgaTimeline& timeline, nanoseconds from, nanoseconds to) {
    std::vector<nanoseconds> begun;
    // The step of 100 us is longer than a retrace, so a retrace can begin and end between two
    // polls, and a time returned may lie up to 100 us after the frame's true start. `to` itself is
    // not polled, so back-to-back calls do not poll one moment twice.
    for (nanoseconds t = from; t < to; t += microseconds(100))
        if (timeline.poll(t).began) begun.push_back(t);
    return begun;
}

TEST(VgaTimeline, PauseHoldsTheFrameCountAStepAddsOneAndResumeNeitherBurstsNorDrifts) {
    using std::chrono::seconds;
    const nanoseconds period = frame_start(1);
    VgaTimeline timeline(nanoseconds(0));
    EXPECT_EQ(poll_through(timeline, seconds(0), seconds(1)).size(), 70u);

    // Paused 1.3 ms into frame 70.
    timeline.pause(seconds(1));
    EXPECT_TRUE(poll_through(timeline, seconds(1), seconds(11)).empty()) << "paused for 10 s";
    EXPECT_EQ(timeline.retraces_reported(), 70);
    EXPECT_TRUE(timeline.paused());

    struct Step {
        std::int64_t at_s;
        std::int64_t frames_after;
    };
    const Step steps[] = {{11, 71}, {12, 72}, {13, 73}};
    for (const Step& s : steps) {
        // The first step has only the rest of frame 70 to run, the later ones a whole period,
        // since each stops where its frame begins. Exactly one frame in the second polled shows
        // that the timeline pauses by itself.
        timeline.step(seconds(s.at_s));
        EXPECT_FALSE(timeline.paused()) << "running towards the next frame";
        const auto begun = poll_through(timeline, seconds(s.at_s), seconds(s.at_s + 1));
        ASSERT_EQ(begun.size(), 1u) << "step at " << s.at_s << " s";
        EXPECT_LE(begun[0] - seconds(s.at_s), period + microseconds(100))
            << "the step takes at most one frame (and a poll)";
        EXPECT_EQ(timeline.retraces_reported(), s.frames_after);
        EXPECT_TRUE(timeline.paused()) << "paused again at the new frame";
    }

    // Resumed at the start of frame 73: 74 begins one period later, and from
    // then on every frame one period after the last.
    timeline.resume(seconds(20));
    const auto begun = poll_through(timeline, seconds(20), seconds(30));
    ASSERT_FALSE(begun.empty());
    EXPECT_NEAR((begun[0] - seconds(20)).count(), period.count(), 200'000);
    // Polls fall on a 100 us grid, so a period of 14268 us shows as 14200 or 14300, at most 68 us
    // off. A burst to catch up on the paused seconds would show as much shorter gaps.
    for (std::size_t i = 1; i < begun.size(); ++i)
        ASSERT_NEAR((begun[i] - begun[i - 1]).count(), period.count(), 100'000) << "frame " << i;
    EXPECT_EQ(timeline.retraces_reported(), timeline.frames_reported()) << "none skipped";
    EXPECT_EQ(begun.size(), 700u) << "10 s at 70.086 frames a second";
}

TEST(VgaTimeline, PausedMidFrameTheRestOfTheFrameFollowsTheResume) {
    VgaTimeline timeline(nanoseconds(0));
    poll_through(timeline, nanoseconds(0), microseconds(5'000));
    timeline.pause(microseconds(5'000));
    EXPECT_TRUE(poll_through(timeline, microseconds(5'000), microseconds(900'000)).empty());
    EXPECT_EQ(timeline.next_retrace(microseconds(900'000)), microseconds(900'000) + frame_start(1))
        << "a paused wait sleeps a frame at a time";
    timeline.resume(microseconds(900'000));
    // 5 of 14.268 ms are spent, so the next frame comes 9.268 ms after the resume, at about 909.27
    // ms. The one after it would come at about 923.5 ms, past the end of the polling, hence
    // exactly one.
    const auto begun = poll_through(timeline, microseconds(900'000), microseconds(920'000));
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_NEAR((begun[0] - microseconds(900'000)).count(),
                (frame_start(1) - microseconds(5'000)).count(), 100'000);
}

}  // namespace
}  // namespace vz
