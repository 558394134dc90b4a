// SPDX-License-Identifier: GPL-3.0-or-later
// The drone after a seek against the drone of the uninterrupted show, sample
// for sample.
#include "seek/drone_timeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "capture/drone_track.h"
#include "capture/timing.h"
#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "platform/headless.h"
#include "platform/pc_rules.h"

namespace vz::seek {
namespace {

// The uninterrupted show's drone as the recorder lays it on the frame clock:
// each frame's writes reach the chip where the frame before it ends.
const std::vector<float>& whole_drone() {
    static const std::vector<float> drone = [] {
        HeadlessPc pc;
        capture::DroneTrack track;
        std::vector<float> samples;
        std::size_t seen = 0;
        RegisterLatch latch;
        const auto take_writes = [&] {
            for (; seen < pc.bus().size(); ++seen)
                if (const auto write = latch.take(pc.bus()[seen]))
                    track.write(write->first, write->second);
        };
        pc.set_observer([&](std::uint32_t frame, const Surface&, const Dac&) {
            const auto sound = track.render_through(frame - 1);
            samples.insert(samples.end(), sound.begin(), sound.end());
            take_writes();
        });
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
        pc.set_observer({});
        const auto sound = track.render_through(pc.frames());
        samples.insert(samples.end(), sound.begin(), sound.end());
        return samples;
    }();
    return drone;
}

const DroneTimeline& built_timeline() {
    static const std::unique_ptr<DroneTimeline> timeline = [] {
        auto made = std::make_unique<DroneTimeline>(show_writes());
        made->build();
        return made;
    }();
    return *timeline;
}

std::uint64_t first_sample(std::uint32_t frame) {
    return capture::samples_through(frame - 1, FmChip::rate_hz);
}

// Renders `count` samples of `chip` (or to the show's end) and compares them
// with the whole drone from frame `frame`'s first sample: the first mismatch.
void expect_drone_from(FmChip& chip, std::uint32_t frame, std::size_t count) {
    const std::vector<float>& want = whole_drone();
    const std::uint64_t start = first_sample(frame);
    count = std::min<std::size_t>(count, want.size() - start);
    std::vector<float> got(count);
    chip.render(got);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(got[i], want[start + i]) << "frame " << frame << ", sample " << i << " after it ("
                                           << start + i << " of the show)";
}

TEST(ShowWrites, EachWriteSoundsFromTheFrameThatBeginsAfterIt) {
    const std::vector<TimedWrite> writes = show_writes();
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    const std::vector<RegisterWrite> plain = pc.register_writes();
    ASSERT_EQ(writes.size(), plain.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        ASSERT_EQ(writes[i].reg, plain[i].first) << i;
        ASSERT_EQ(writes[i].value, plain[i].second) << i;
    }
    // Start-up (silence and drone) sounds from frame 1, the shutdown's silence
    // after the last frame.
    EXPECT_EQ(writes.front().frame, 1u);
    EXPECT_EQ(writes[256].frame, 1u);
    EXPECT_EQ(writes[257].frame, show_frames + 1);
    EXPECT_EQ(writes.back().frame, show_frames + 1);
}

TEST(DroneTimeline, EverySeekSoundsAsTheUninterruptedShow) {
    const DroneTimeline& timeline = built_timeline();
    ASSERT_EQ(timeline.states_made(), (show_frames - 1) / DroneTimeline::snapshot_every + 1);
    struct Case {
        const char* what;
        std::uint32_t frame;
    };
    // One chip through all of them: each seek replaces what the last left.
    const Case cases[] = {
        {"the first frame", 1},
        {"just after the first", 2},
        {"forward, between states", 1234},
        {"on a state", 1 + 20 * DroneTimeline::snapshot_every},
        {"one before a state", 20 * DroneTimeline::snapshot_every},
        {"one after a state", 2 + 20 * DroneTimeline::snapshot_every},
        {"backward", 300},
        {"act two", 921},
        {"act three", 2161},
        {"act four", 2861},
        {"the last frame", show_frames},
        {"after the last state", show_frames - 5},
        {"again, at once", show_frames - 5},
        {"back to the start", 1},
    };
    FmChip chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timeline.seek(chip, c.frame);
        expect_drone_from(chip, c.frame, 3 * DroneTimeline::snapshot_every * 710);
    }
}

TEST(DroneTimeline, SeeksWhileTheStatesAreMadeUseTheOnesReady) {
    DroneTimeline timeline(show_writes());
    FmChip chip;
    // Before any but the first: emulated from frame 1.
    timeline.seek(chip, 700);
    expect_drone_from(chip, 700, 2000);
    std::thread builder([&] { timeline.build(); });
    for (std::uint32_t frame : {4000u, 77u, 2500u, 5000u}) {
        timeline.seek(chip, frame);
        expect_drone_from(chip, frame, 2000);
    }
    builder.join();
}

TEST(DroneTimeline, KeptSoundIsTheUninterruptedShowsDrone) {
    DroneTimeline timeline(show_writes(), true);
    EXPECT_TRUE(timeline.sound().empty());
    timeline.build();
    const std::span<const float> got = timeline.sound();
    const std::vector<float>& want = whole_drone();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
    // The states are those of a timeline that keeps no sound.
    FmChip chip;
    timeline.seek(chip, 4381);
    expect_drone_from(chip, 4381, 5000);
}

TEST(FmChipState, RestoresIntoAnotherChipAfterTheFirstIsGone) {
    const DroneTimeline& timeline = built_timeline();
    // A state copied as bytes, as one sent to another thread or module is.
    auto bytes = std::make_unique<FmChip::State>();
    {
        auto source = std::make_unique<FmChip>();
        timeline.seek(*source, 3001);
        source->save(*bytes);
    }
    auto copy = std::make_unique<FmChip::State>(*bytes);
    FmChip chip;
    chip.restore(*copy);
    copy.reset();
    expect_drone_from(chip, 3001, 50000);
}

}  // namespace
}  // namespace vz::seek
