// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_pc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"

namespace vz::web {
namespace {

// The common record of both runs. Only play_on_page fills paced, as the headless PC has no pace
// hook here.
struct Played {
    std::vector<std::uint32_t> paced;  // the frames the pace hook was asked about
    std::vector<FramePicture> frames;  // every frame, as the page would take it
    std::vector<StampedWrite> writes;
    std::string printed;
    std::optional<std::uint8_t> status;
};

// The show on the page's PC, each frame taken as soon as it begins; Esc at the
// start of `esc_at` (0: none).
std::unique_ptr<Played> play_on_page(std::uint32_t esc_at, std::uint32_t keep_every) {
    auto played = std::make_unique<Played>();
    // Declared before the lambdas that capture it by reference. The hook uses it only once the
    // show is polling, when the pointer has been set.
    std::unique_ptr<WebPc> pc;
    const auto take = [&](std::uint32_t due) {
        // take_due hands out only the newest due picture and drops older ones, so it has to be
        // called for each frame or some would be lost. The picture is copied because the ring
        // reuses its slots.
        if (const FramePicture* f = pc->ring().take_due(due); f && f->frame % keep_every == 0)
            played->frames.push_back(*f);
    };
    pc = std::make_unique<WebPc>([&](std::uint32_t frame) {
        played->paced.push_back(frame);
        take(frame);
        for (const StampedWrite& w : pc->take_writes()) played->writes.push_back(w);
        // Frames count from 1, so an esc_at of 0 never matches and no key is pressed.
        if (frame == esc_at) pc->press(0x01);
    });
    auto show = std::unique_ptr<Show>(new Show{*pc});
    demo_main(*show);
    // The hook runs only when another frame is coming, so the last picture and the writes after
    // the last call are collected here.
    take(pc->frames());
    for (const StampedWrite& w : pc->take_writes()) played->writes.push_back(w);
    played->printed = pc->printed();
    played->status = pc->exit_status();
    // An EXPECT, since the ASSERT macros return void and cannot be used in a function that returns
    // a value.
    EXPECT_EQ(pc->video_mode(), 0x03);
    return played;
}

// The same on the headless PC, with each register write stamped with the
// frames begun before it.
std::unique_ptr<Played> play_headless(std::uint32_t esc_at, std::uint32_t keep_every) {
    auto played = std::make_unique<Played>();
    std::vector<KeyEvent> keys;
    if (esc_at != 0) keys.push_back({esc_at, 0x01});
    HeadlessPc pc(keys);
    std::size_t seen = 0;
    std::uint8_t selected = 0;
    std::uint32_t frames_begun = 0;
    // A data write goes to the register selected last, which may have been selected in an earlier
    // call. That is why selected and seen live outside the lambda.
    const auto stamp_writes = [&] {
        for (; seen < pc.bus().size(); ++seen) {
            const BusEvent& e = pc.bus()[seen];
            if (e.op == BusOp::select) selected = e.value;
            if (e.op == BusOp::data) played->writes.push_back({frames_begun, selected, e.value});
        }
    };
    pc.set_observer([&](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac& dac) {
        // Stamping comes before the count moves on: writes found when frame 5 begins were made
        // during frame 4 and get 4. Swapping the two lines would stamp them one frame late.
        stamp_writes();
        frames_begun = frame;
        if (frame % keep_every == 0) played->frames.push_back({frame, screen, dac});
    });
    auto show = std::unique_ptr<Show>(new Show{pc});
    demo_main(*show);
    // Writes made after the last frame began have no later observer call to stamp them.
    stamp_writes();
    played->printed = pc.printed();
    played->status = pc.exit_status();
    return played;
}

TEST(WebPc, PlaysTheFramesAndWritesOfTheHeadlessPc) {
    // A whole show kept every 10th frame, and Esc cases around the ends.
    struct Case {
        std::uint32_t esc_at;
        std::uint32_t keep_every;
    };
    // Thinning applies to the pictures alone; the register writes are compared in full in all four
    // cases.
    for (const Case c : {Case{0, 10}, Case{1, 1}, Case{2, 1}, Case{300, 1}}) {
        SCOPED_TRACE("esc at " + std::to_string(c.esc_at));
        const auto page = play_on_page(c.esc_at, c.keep_every);
        const auto headless = play_headless(c.esc_at, c.keep_every);
        // The sizes must agree first, as the loop indexes both lists by the length of one.
        ASSERT_EQ(page->frames.size(), headless->frames.size());
        for (std::size_t i = 0; i < page->frames.size(); ++i) {
            const FramePicture& got = page->frames[i];
            const FramePicture& want = headless->frames[i];
            ASSERT_EQ(got.frame, want.frame);
            // Compared inside ASSERT_TRUE so that a failure does not print two whole screens.
            ASSERT_TRUE(got.screen == want.screen) << "frame " << got.frame << ": screens differ";
            ASSERT_TRUE(got.dac == want.dac) << "frame " << got.frame << ": DACs differ";
        }
        ASSERT_EQ(page->writes.size(), headless->writes.size());
        for (std::size_t i = 0; i < page->writes.size(); ++i)
            ASSERT_EQ(page->writes[i], headless->writes[i]) << "write " << i;
        EXPECT_EQ(page->printed, ".done.");
        EXPECT_EQ(page->status, headless->status);
        // The pace hook hears of every frame once, in order, before it begins.
        for (std::size_t i = 0; i < page->paced.size(); ++i) ASSERT_EQ(page->paced[i], i + 1);
    }
}

TEST(WebPc, RetraceTogglesAtEveryPollAndBeginsAFrameOnEachRise) {
    std::vector<std::uint32_t> paced;
    WebPc pc([&](std::uint32_t frame) { paced.push_back(frame); });
    // Four polls read low, high, low, high: two rises, hence frames 1 and 2. Nothing takes them,
    // so both stay in the ring.
    EXPECT_FALSE(pc.retrace_active());
    EXPECT_TRUE(pc.retrace_active());
    EXPECT_FALSE(pc.retrace_active());
    EXPECT_TRUE(pc.retrace_active());
    EXPECT_EQ(pc.frames(), 2u);
    EXPECT_EQ(paced, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(pc.ring().size(), 2);
}

TEST(WebPc, KeysAreSeenFromTheNextReadAndHeld) {
    // With no pace hook the PC still works; this test begins no frames.
    WebPc pc(nullptr);
    EXPECT_EQ(pc.read_scan_code(), 0);
    pc.press(0x1E);
    EXPECT_EQ(pc.read_scan_code(), 0x1E);
    EXPECT_EQ(pc.read_scan_code(), 0x1E);
    // 0x9E is 0x1E with the release bit set, and it replaces the held code.
    pc.press(0x9E);
    EXPECT_EQ(pc.read_scan_code(), 0x9E);
}

TEST(HeldKeys, APressStaysUntilReadThenWhatFollowedComesInOrder) {
    // Each step: the bytes that arrive, then the bytes the next reads see.
    struct Step {
        std::vector<std::uint8_t> arrive;
        std::vector<std::uint8_t> reads;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a tap between two reads is seen, then its release", {{{0x01, 0x81}, {0x01, 0x81, 0x81}}}},
        {"a tap while nothing reads waits for the next read",
         {{{0x01}, {}}, {{0x81}, {}}, {{}, {0x01, 0x81}}}},
        {"a press already read gives way at once", {{{0x1E}, {0x1E}}, {{0x9E}, {0x9E}}}},
        {"a tap of another key behind an unread Esc comes after it",
         {{{0x01, 0x1E, 0x9E, 0x81}, {0x01, 0x1E, 0x81}}}},
        {"auto-repeats of an unread press add nothing", {{{0x01, 0x01, 0x01, 0x81}, {0x01, 0x81}}}},
        {"a release followed by a press is passed over",
         {{{0x1E, 0x9E, 0x01}, {0x1E, 0x01, 0x01}}}},
        {"a full line keeps its first press and ends with the newest byte",
         {{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x8A},
           {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x8A}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldKeys keys;
        int read = 0;
        for (const Step& step : c.steps) {
            for (const std::uint8_t code : step.arrive) keys.arrive(code);
            for (const std::uint8_t want : step.reads) {
                const int got = keys.read();
                ASSERT_EQ(got, want) << "read " << read;
                ++read;
            }
        }
    }
}

TEST(WebPc, AnEscTapInAStretchWithoutEscTestsEndsTheShowAtTheNextTest) {
    // Tapped (pressed and released at once) at frame 2980, where the show
    // does not test Esc for a while: the show ends where an Esc held from
    // then on ends it on the headless PC.
    WebPc* pc = nullptr;
    WebPc page([&](std::uint32_t frame) {
        pc->ring().take_due(frame);
        pc->take_writes();
        if (frame == 2980) {
            pc->press(0x01);
            pc->press(0x81);
        }
    });
    pc = &page;
    auto show = std::unique_ptr<Show>(new Show{page});
    demo_main(*show);
    HeadlessPc held({{2980, 0x01}});
    auto reference = std::unique_ptr<Show>(new Show{held});
    demo_main(*reference);
    EXPECT_LT(held.frames(), 5580u);
    EXPECT_EQ(page.frames(), held.frames());
    EXPECT_EQ(page.printed(), ".done.");
}

}  // namespace
}  // namespace vz::web
