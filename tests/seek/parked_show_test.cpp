// SPDX-License-Identifier: GPL-3.0-or-later
// Shows parked on stacks of their own and played on from there: a live machine
// sees exactly what it sees of a show played unseen from frame 1, whichever
// thread parked the show.
#include "seek/parked_show.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "platform/system_font_data.h"
#include "seek/fast_forward.h"
#include "seek/fiber.h"
#include "seek/play.h"
#include "seek/show_parking.h"

namespace vz::seek {
namespace {

constexpr std::span<const std::uint8_t, font_bytes> font() {
    return std::span<const std::uint8_t, font_bytes>(vga_font_866);
}

// Everything a live machine saw of a show from its hand-over on.
struct Seen {
    std::vector<std::uint64_t> frames;  // screen and palette, a hash a frame
    std::vector<BusEvent> bus;
    std::vector<std::uint8_t> modes;
    std::vector<DacLoad> dac_loads;
    std::string printed;
    std::optional<std::uint8_t> status;
};

HeadlessPc watched(std::vector<std::uint64_t>& frames, std::vector<KeyEvent> keys) {
    HeadlessPc pc(std::move(keys));
    pc.set_observer([&frames](std::uint32_t, const Surface& screen, const Dac& dac) {
        frames.push_back(XXH64(screen.data(), screen.size(), 0) ^ XXH64(dac.data(), dac.size(), 1));
    });
    return pc;
}

Seen seen(const HeadlessPc& pc, std::vector<std::uint64_t> frames) {
    return {std::move(frames), pc.bus(),     pc.mode_switches(),
            pc.dac_loads(),    pc.printed(), pc.exit_status()};
}

// The yardstick: a fresh show played unseen from frame 1 up to `target`.
Seen fast_forwarded(std::uint32_t target, const std::vector<KeyEvent>& keys) {
    std::vector<std::uint64_t> frames;
    HeadlessPc live = watched(frames, keys);
    FastForward machine(live, target);
    auto show = std::make_unique<Show>(machine);
    demo_main(*show);
    return seen(live, std::move(frames));
}

Seen played_on(ParkedShow& parked, std::uint32_t target, const std::vector<KeyEvent>& keys) {
    std::vector<std::uint64_t> frames;
    HeadlessPc live = watched(frames, keys);
    parked.play_on(live, target);
    return seen(live, std::move(frames));
}

// The first difference, said where it is.
void expect_same(const Seen& got, const Seen& want) {
    for (std::size_t i = 0; i < std::min(got.frames.size(), want.frames.size()); ++i)
        ASSERT_EQ(got.frames[i], want.frames[i]) << "frame " << i + 1 << " shown";
    ASSERT_EQ(got.frames.size(), want.frames.size()) << "frames shown";
    EXPECT_TRUE(got.bus == want.bus)
        << "the chip's bus: " << got.bus.size() << " operations, want " << want.bus.size();
    EXPECT_EQ(got.modes, want.modes);
    ASSERT_EQ(got.dac_loads.size(), want.dac_loads.size()) << "palette loads";
    for (std::size_t i = 0; i < got.dac_loads.size(); ++i) {
        const DacLoad& g = got.dac_loads[i];
        const DacLoad& w = want.dac_loads[i];
        EXPECT_TRUE(g.frame == w.frame && g.start_index == w.start_index && g.count == w.count)
            << "palette load " << i << ": frame " << g.frame << " from " << int(g.start_index)
            << " x" << g.count << ", want frame " << w.frame << " from " << int(w.start_index)
            << " x" << w.count;
    }
    EXPECT_EQ(got.printed, want.printed);
    EXPECT_EQ(got.status, want.status);
}

TEST(ParkedShow, PlayedOnShowsWhatAShowFromFrameOneShows) {
    struct Case {
        const char* name;
        std::uint32_t parked;  // asked to wait at
        std::uint32_t target;
        std::vector<KeyEvent> keys;  // on the live machine, by its frames
    };
    const Case cases[] = {
        {"at the very start", 1, 1, {}},
        {"on the checkpoint", 466, 466, {}},
        {"one after it", 466, 467, {}},
        {"one before the next", 466, 930, {}},
        {"across an act's start", 900, 921, {}},
        {"handed over inside the melt", 2830, 2850, {}},
        {"to the last frame", 5116, show_frames, {}},
        {"Esc after the seek", 2161, 2400, {{5, 0x01}}},
        {"Esc held from the first frame shown", 466, 500, {{0, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParkedShow parked(font(), c.parked);
        ASSERT_TRUE(parked.park());
        ASSERT_EQ(parked.frame(), c.parked);
        expect_same(played_on(parked, c.target, c.keys), fast_forwarded(c.target, c.keys));
    }
}

TEST(ParkedShow, NeverWaitsWhereTheShowDrawsOnTheScreenItself) {
    // Inside the melt the screen is the drawing target: the show waits on
    // until the melt is over, and plays on from there as any other.
    ParkedShow parked(font(), 2845);
    ASSERT_TRUE(parked.park());
    EXPECT_GT(parked.frame(), 2845u);
    EXPECT_LE(parked.frame(), 2862u);
    expect_same(played_on(parked, parked.frame(), {}), fast_forwarded(parked.frame(), {}));
}

TEST(ParkedShow, WhatTheLiveMachineThrowsReachesTheCallerOfPlayOn) {
    // A seek asked for at the third frame shown, from the live machine's
    // operation on the show's own stack.
    struct Seeking final : Platform {
        HeadlessPc pc;
        void set_video_mode(std::uint8_t mode) override { pc.set_video_mode(mode); }
        void load_dac(std::uint8_t s, int n, const std::uint8_t* c) override {
            pc.load_dac(s, n, c);
        }
        bool retrace_active() override {
            const bool active = pc.retrace_active();
            if (pc.frames() == 3) throw SeekRequest{1234};
            return active;
        }
        Surface& screen() override { return pc.screen(); }
        std::uint8_t read_scan_code() override { return 0; }
        void fm_select(std::uint8_t reg) override { pc.fm_select(reg); }
        void fm_data(std::uint8_t value) override { pc.fm_data(value); }
        std::uint8_t fm_status() override { return pc.fm_status(); }
        std::span<const std::uint8_t, font_bytes> system_font() override { return font(); }
        void print_text(const char* text) override { pc.print_text(text); }
        void exit_program(std::uint8_t status) override { pc.exit_program(status); }
    } live;
    ParkedShow parked(font(), 1000);
    ASSERT_TRUE(parked.park());
    try {
        parked.play_on(live, 1100);
        ADD_FAILURE() << "play_on returned";
    } catch (const SeekRequest& request) {
        EXPECT_EQ(request.frame, 1234u);
    }
    EXPECT_EQ(live.pc.printed(), "") << "no shutdown on the way out";
}

TEST(Fiber, SuspendsResumesAndPassesOnWhatItThrows) {
    std::vector<int> steps;
    Fiber fiber([&] { steps.push_back(1); });
    fiber.resume();
    EXPECT_TRUE(fiber.done());
    EXPECT_EQ(steps, std::vector<int>{1});

    Fiber* inner = nullptr;
    Fiber thrower([&] {
        steps.push_back(2);
        inner->suspend();
        steps.push_back(3);
        throw std::runtime_error("from the fiber");
    });
    inner = &thrower;
    thrower.resume();
    EXPECT_FALSE(thrower.done());
    EXPECT_THROW(
        {
            try {
                thrower.resume();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "from the fiber");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(thrower.done());
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));

    // Dropped part way: its stack is freed, nothing on it unwound.
    bool unwound = false;
    struct Marker {
        bool& unwound;
        ~Marker() { unwound = true; }
    };
    Fiber* dropped_self = nullptr;
    {
        Fiber dropped([&] {
            Marker marker{unwound};
            dropped_self->suspend();
        });
        dropped_self = &dropped;
        dropped.resume();
    }
    EXPECT_FALSE(unwound);
}

TEST(ShowParking, ClaimsTheNearestShowAtOrBeforeTheFrameAndParksAnother) {
    ShowParking parking;
    EXPECT_EQ(parking.claim(3000), nullptr) << "nothing before start()";
    parking.start(font());
    parking.wait_until_parked();
    ASSERT_EQ(parking.parked(), ShowParking::checkpoint_count);
    EXPECT_GT(parking.parked_bytes(), ShowParking::checkpoint_count * sizeof(Show));

    struct Case {
        std::uint32_t frame;
        std::uint32_t parked;  // 0: none
    };
    const Case cases[] = {
        {1, 0},     {465, 0},     {466, 466},   {467, 466},          {930, 466},
        {931, 931}, {4000, 3721}, {5116, 5116}, {show_frames, 5116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const std::unique_ptr<ParkedShow> show = parking.claim(c.frame);
        EXPECT_EQ(show ? show->frame() : 0u, c.parked);
        // Taken: the next seek there finds the one before, until it is made again.
        parking.wait_until_parked();
    }
    EXPECT_EQ(parking.parked(), ShowParking::checkpoint_count);

    // Made on the parking's thread, played on this one.
    const std::unique_ptr<ParkedShow> show = parking.claim(2500);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->frame(), 2326u);
    expect_same(played_on(*show, 2500, {}), fast_forwarded(2500, {}));
}

TEST(ShowParking, StopsAtOnceAndLeavesNothingToClaim) {
    ShowParking parking;
    parking.start(font());
    parking.stop();  // most likely while the first show is on its way
    parking.wait_until_parked();
    EXPECT_EQ(parking.claim(show_frames), nullptr);
    parking.start(font());  // not again once stopped
    EXPECT_EQ(parking.claim(show_frames), nullptr);
    EXPECT_EQ(parking.parked(), 0u);
}

TEST(ShowParking, PlayDrawsEachSeekFromTheNearestParkedShow) {
    // Forward, back, on a checkpoint, one either side, repeated quickly, the
    // start, and last the last frame (a play of one frame).
    const std::uint32_t seeks[] = {3000, 200, 931, 930, 932, 932, 1, 4381, show_frames};
    ShowParking parking;
    parking.start(font());
    parking.wait_until_parked();
    std::vector<std::uint32_t> from_parked;
    std::size_t next = 0;
    std::vector<std::uint64_t> frames;
    HeadlessPc pc = watched(frames, {});
    struct Asking final : Platform {
        HeadlessPc& pc;
        const std::uint32_t* seeks;
        std::size_t count;
        std::size_t& next;
        Asking(HeadlessPc& p, const std::uint32_t* s, std::size_t n, std::size_t& i)
            : pc(p), seeks(s), count(n), next(i) {}
        std::uint32_t shown = 0;
        void set_video_mode(std::uint8_t mode) override { pc.set_video_mode(mode); }
        void load_dac(std::uint8_t s, int n, const std::uint8_t* c) override {
            pc.load_dac(s, n, c);
        }
        bool retrace_active() override {
            const bool active = pc.retrace_active();
            // Two frames of each play, then the next seek.
            if (active && ++shown % 2 == 0 && next < count) throw SeekRequest{seeks[next++]};
            return active;
        }
        Surface& screen() override { return pc.screen(); }
        std::uint8_t read_scan_code() override { return pc.read_scan_code(); }
        void fm_select(std::uint8_t reg) override { pc.fm_select(reg); }
        void fm_data(std::uint8_t value) override { pc.fm_data(value); }
        std::uint8_t fm_status() override { return pc.fm_status(); }
        std::span<const std::uint8_t, font_bytes> system_font() override { return font(); }
        void print_text(const char* text) override { pc.print_text(text); }
        void exit_program(std::uint8_t status) override { pc.exit_program(status); }
    } live(pc, seeks, std::size(seeks), next);
    std::vector<std::uint32_t> starts;
    play(
        live, 100, [&](std::uint32_t frame) { starts.push_back(frame); },
        [&](Platform& machine, std::uint32_t frame) {
            // Every checkpoint made again first, so that which show serves is
            // certain (in the window the seeks do not wait for that).
            parking.wait_until_parked();
            std::unique_ptr<ParkedShow> show = parking.claim(frame);
            if (!show) return false;
            from_parked.push_back(show->frame());
            show->play_on(machine, frame);
            return true;
        });
    // Before the first checkpoint a show plays from frame 1.
    EXPECT_EQ(from_parked, (std::vector<std::uint32_t>{2791, 931, 466, 931, 931, 4186, 5116}));

    // Each play's two frames, against a whole show.
    std::vector<std::uint64_t> whole;
    HeadlessPc reference = watched(whole, {});
    auto show = std::make_unique<Show>(reference);
    demo_main(*show);
    std::vector<std::uint32_t> plays = {100};
    plays.insert(plays.end(), std::begin(seeks), std::end(seeks));
    ASSERT_EQ(starts, plays);
    std::size_t at = 0;
    for (std::size_t p = 0; p < plays.size(); ++p) {
        const std::uint32_t length = p + 1 < plays.size() ? 2 : show_frames - plays[p] + 1;
        for (std::uint32_t i = 0; i < length; ++i, ++at) {
            ASSERT_LT(at, frames.size());
            ASSERT_EQ(frames[at], whole[plays[p] - 1 + i])
                << "frame " << plays[p] + i << " of the play from " << plays[p];
        }
    }
    EXPECT_EQ(at, frames.size());
    EXPECT_EQ(pc.printed(), ".done.");
}

}  // namespace
}  // namespace vz::seek
