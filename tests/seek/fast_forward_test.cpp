// SPDX-License-Identifier: GPL-3.0-or-later
// A show played unseen up to a frame and then shown: from that frame on the
// live machine sees exactly what the uninterrupted show showed.
#include "seek/fast_forward.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "seek/play.h"

namespace vz::seek {
namespace {

struct FrameHash {
    std::uint64_t screen = 0, dac = 0;
    friend bool operator==(const FrameHash&, const FrameHash&) = default;
};

FrameHash hash(const Surface& screen, const Dac& dac) {
    return {XXH64(screen.data(), screen.size(), 0), XXH64(dac.data(), dac.size(), 0)};
}

const std::vector<FrameHash>& whole_show() {
    static const std::vector<FrameHash> frames = [] {
        std::vector<FrameHash> seen;
        HeadlessPc pc;
        pc.set_observer([&seen](std::uint32_t, const Surface& screen, const Dac& dac) {
            seen.push_back(hash(screen, dac));
        });
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
        return seen;
    }();
    return frames;
}

// `got[i]` was shown as frame `first + i` of the show.
void expect_frames_from(const std::vector<FrameHash>& got, std::uint32_t first) {
    const std::vector<FrameHash>& want = whole_show();
    ASSERT_EQ(got.size(), want.size() - (first - 1)) << "frames shown from frame " << first;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].screen, want[first - 1 + i].screen) << "frame " << first + i << " screen";
        ASSERT_EQ(got[i].dac, want[first - 1 + i].dac) << "frame " << first + i << " DAC";
    }
}

TEST(FastForward, TheLiveMachineShowsTheShowFromTheTarget) {
    // Act starts, the ends, a held picture, a fade, inside a bump run and the melt.
    for (std::uint32_t target :
         {1u, 2u, 600u, 921u, 2161u, 2200u, 2840u, 2861u, 4381u, show_frames}) {
        SCOPED_TRACE(target);
        HeadlessPc live;
        std::vector<FrameHash> got;
        live.set_observer([&got](std::uint32_t, const Surface& screen, const Dac& dac) {
            got.push_back(hash(screen, dac));
        });
        FastForward machine(live, target);
        auto show = std::make_unique<Show>(machine);
        demo_main(*show);
        expect_frames_from(got, target);
        EXPECT_TRUE(machine.handed_over());
        EXPECT_EQ(live.printed(), ".done.");
        EXPECT_EQ(live.exit_status(), std::optional<std::uint8_t>(0));
        EXPECT_EQ(live.mode_switches(), (std::vector<std::uint8_t>{0x13, 0x03}));
        // The chip hears only what is written once the target has begun: the
        // shutdown's silence (start-up's sounds from frame 1, in the drone's
        // state there).
        EXPECT_EQ(live.register_writes().size(), 245u);
    }
}

TEST(FastForward, EscReachesTheShowOnlyOnceItIsShown) {
    // Held from start-up on the live machine: the unseen frames never see it.
    HeadlessPc live({{0, 0x01}});
    FastForward machine(live, 2000);
    auto show = std::make_unique<Show>(machine);
    demo_main(*show);
    EXPECT_EQ(live.frames(), 1u) << "ended at the first frame shown";
    EXPECT_EQ(live.printed(), ".done.");
}

// A live machine that asks for seeks at some of its frames.
class Seeker final : public Platform {
public:
    struct Ask {
        std::uint32_t after;  // frames shown since the last seek
        std::uint32_t to;
    };
    Seeker(HeadlessPc& pc, std::vector<Ask> asks) : pc_(pc), asks_(std::move(asks)) {}
    void set_video_mode(std::uint8_t mode) override { pc_.set_video_mode(mode); }
    void load_dac(std::uint8_t start, int count, const std::uint8_t* c) override {
        pc_.load_dac(start, count, c);
    }
    bool retrace_active() override {
        const bool active = pc_.retrace_active();
        if (active && next_ < asks_.size() && pc_.frames() - base_ == asks_[next_].after) {
            base_ = pc_.frames();
            throw SeekRequest{asks_[next_++].to};
        }
        return active;
    }
    Surface& screen() override { return pc_.screen(); }
    std::uint8_t read_scan_code() override { return pc_.read_scan_code(); }
    void fm_select(std::uint8_t reg) override { pc_.fm_select(reg); }
    void fm_data(std::uint8_t value) override { pc_.fm_data(value); }
    std::uint8_t fm_status() override { return pc_.fm_status(); }
    std::span<const std::uint8_t, font_bytes> system_font() override { return pc_.system_font(); }
    void print_text(const char* text) override { pc_.print_text(text); }
    void exit_program(std::uint8_t status) override { pc_.exit_program(status); }

private:
    HeadlessPc& pc_;
    std::vector<Ask> asks_;
    std::size_t next_ = 0;
    std::uint32_t base_ = 0;
};

TEST(Play, EachSeekShowsTheShowFromItsFrame) {
    // The frame each seek asks for, after how many frames of the play before:
    // forward, back, one on, to the end, to the start, repeated quickly.
    const std::vector<Seeker::Ask> asks = {
        {10, 3000}, {5, 200}, {1, 201}, {1, 5580}, {1, 1}, {1, 4381}, {3, 2861}, {1, 2861},
    };
    HeadlessPc pc;
    std::vector<FrameHash> got;
    pc.set_observer([&got](std::uint32_t, const Surface& screen, const Dac& dac) {
        got.push_back(hash(screen, dac));
    });
    Seeker live(pc, asks);
    std::vector<std::uint32_t> starts;
    play(live, 100, [&starts](std::uint32_t frame) { starts.push_back(frame); });
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{100, 3000, 200, 201, 5580, 1, 4381, 2861, 2861}));

    // Each play's frames in turn, the last one's to the end of the show.
    std::size_t at = 0;
    std::uint32_t from = 100;
    for (const Seeker::Ask& ask : asks) {
        for (std::uint32_t i = 0; i < ask.after; ++i, ++at) {
            ASSERT_LT(at, got.size());
            ASSERT_EQ(got[at], whole_show()[from - 1 + i])
                << "frame " << from + i << " of the play from " << from;
        }
        from = ask.to;
    }
    expect_frames_from(std::vector<FrameHash>(got.begin() + std::ptrdiff_t(at), got.end()), from);
    EXPECT_EQ(pc.printed(), ".done.") << "only the last play reached its shutdown";
    EXPECT_EQ(pc.mode_switches(), (std::vector<std::uint8_t>{0x13, 0x13, 0x13, 0x13, 0x13, 0x13,
                                                             0x13, 0x13, 0x13, 0x03}));
}

}  // namespace
}  // namespace vz::seek
