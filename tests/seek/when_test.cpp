// SPDX-License-Identifier: GPL-3.0-or-later
// Moments written as frames or times: every form, every refusal, and the text
// a moment is shown as.
#include "seek/when.h"

#include <gtest/gtest.h>

namespace vz::seek {
namespace {

// Checks how a moment is read from text and written back. parse_when returns a frame from 1 to
// 5580 or, on refusal, nothing and a message that starts with the option's name. Digits alone are
// a frame number; a point, a colon or a closing s makes the text a time, which stands for the
// frame on screen then. moment_text goes the other way, and its text must read back as the same
// frame.
TEST(When, FramesAndTimesAreRead) {
    struct Case {
        const char* text;
        std::uint32_t frame;
    };
    // Frame k is on screen from (k - 1) x 1796/125875 s: frame 2 from
    // 0.014268 s, frame 4381 from 62.4946 s, frame 5580 from 79.6022 s.
    const Case cases[] = {
        {"1", 1},          {"5580", 5580},       {"0042", 42},
        {"0s", 1},         {"0.0142", 1},        {"0.0143", 2},
        {"62.5", 4381},    {"62s", 4346},        {"62.5s", 4381},
        {"1:02.5", 4381},  {"1:02", 4346},       {"0:00", 1},
        {"1:19.61", 5580}, {"79.616", 5580},     {"62.000000000000000001", 4346},
        {"1:02.50", 4381}, {"00001:02.5", 4381},
    };
    // A time counts the frames already over and adds one: 62 s is 4345.35 frame lengths, so 4345
    // are over and frame 4346 is showing.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parse_when(c.text, "--from", error), std::optional<std::uint32_t>(c.frame))
            << c.text << ": " << error;
    }
}

TEST(When, AnythingElseIsRefusedNamingTheOption) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Malformed text has two wordings. Empty text, or a character other than digits, point, colon
    // and s, gets "not a frame number or a time"; those characters wrongly arranged get "not a
    // time" first. Well-formed text out of range gets the limits instead: the last frame ends at
    // 5580 x 1796/125875 = 79.6161 s, so 79.617 is refused where 79.616 is read. 99999999999 does
    // not fit in 32 bits and must still count as past the end.
    const Case cases[] = {
        {"", "--to: '' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"abc", "--to: 'abc' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"-5", "--to: '-5' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"+5", "--to: '+5' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {" 5", "--to: ' 5' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"5f", "--to: '5f' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"1e3", "--to: '1e3' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"0x10", "--to: '0x10' is not a frame number or a time (62.5, 62s or 1:02.5)"},
        {"0", "--to: '0' is before the first frame (1 to 5580, or 0:00.00 to 1:19.61)"},
        {"5581", "--to: '5581' is past the end of the show (1 to 5580, or 0:00.00 to 1:19.61)"},
        {"99999999999",
         "--to: '99999999999' is past the end of the show (1 to 5580, or 0:00.00 to 1:19.61)"},
        {"62.", "--to: '62.' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"79.617", "--to: '79.617' is past the end of the show (1 to 5580, or 0:00.00 to 1:19.61)"},
        {"80s", "--to: '80s' is past the end of the show (1 to 5580, or 0:00.00 to 1:19.61)"},
        {"999999999s",
         "--to: '999999999s' is past the end of the show (1 to 5580, or 0:00.00 to 1:19.61)"},
        {".5", "--to: '.5' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"s", "--to: 's' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"62ss", "--to: '62ss' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"62s.5", "--to: '62s.5' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1.2.3", "--to: '1.2.3' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1:2", "--to: '1:2' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1:60", "--to: '1:60' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1:02s", "--to: '1:02s' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {":02", "--to: ':02' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1:02:03", "--to: '1:02:03' is not a time (62.5, 62s or 1:02.5) or a frame number"},
        {"1:02.", "--to: '1:02.' is not a time (62.5, 62s or 1:02.5) or a frame number"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parse_when(c.text, "--to", error), std::nullopt) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(When, AMomentsTextReadsBackAsItsFrameAndNamesItsAct) {
    struct Case {
        std::uint32_t frame;
        const char* text;
        int act;
    };
    // The pairs 920/921, 2160/2161 and 2860/2861 lie on either side of an act's start. Times are
    // rounded up to the hundredth: frame 2 starts at 0.014268 s and shows as 0:00.02, because
    // 0:00.01 would read back as frame 1.
    const Case cases[] = {
        {1, "0:00.00", 1},    {2, "0:00.02", 1},    {920, "0:13.12", 1},  {921, "0:13.13", 2},
        {2160, "0:30.81", 2}, {2161, "0:30.82", 3}, {2860, "0:40.80", 3}, {2861, "0:40.81", 4},
        {4381, "1:02.50", 4}, {5580, "1:19.61", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moment_text(c.frame), c.text) << c.frame;
        EXPECT_EQ(act_of(c.frame), c.act) << c.frame;
    }
    EXPECT_EQ(moment_note(4381), "1:02.50 \u00b7 frame 4381 \u00b7 act four");
    EXPECT_EQ(moment_note(921), "0:13.13 \u00b7 frame 921 \u00b7 act two");
    // Every frame lasts longer than a hundredth, so each text is its own frame's.
    for (std::uint32_t frame = 1; frame <= show_frames; ++frame) {
        // Rounding up adds less than 0.01 s to a start, which stays inside a frame of about
        // 0.01427 s.
        std::string error;
        ASSERT_EQ(parse_when(moment_text(frame), "--from", error), frame) << moment_text(frame);
    }
}

}  // namespace
}  // namespace vz::seek
