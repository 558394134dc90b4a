// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/drone_feed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/drone_track.h"
#include "capture/timing.h"
#include "platform/fm/fm_state.h"

namespace vz::web {
namespace {

struct Write {
    std::uint32_t frame;
    std::uint8_t reg, value;
};

// A tone keyed on at start-up, retuned in frame 3, keyed off in frame 40 and on
// again in frame 41; two writes of one frame land on the same sample.
const std::vector<Write> schedule = {
    {0, 0x20, 0x01}, {0, 0x40, 0x10}, {0, 0x60, 0xF0},  {0, 0x80, 0x77},  {0, 0x23, 0x01},
    {0, 0x43, 0x00}, {0, 0x63, 0xF0}, {0, 0x83, 0x77},  {0, 0xA0, 0x98},  {0, 0xB0, 0x31},
    {3, 0xA0, 0x40}, {3, 0xB0, 0x32}, {40, 0xB0, 0x12}, {41, 0xB0, 0x32},
};
constexpr std::uint32_t frames = 60;

// The recorder's way: each frame's writes after rendering up to the frame's end.
std::vector<float> drone_track() {
    capture::DroneTrack track;
    std::vector<float> out;
    std::size_t next = 0;
    for (std::uint32_t f = 0; f <= frames; ++f) {
        const auto sound = track.render_through(f);
        out.insert(out.end(), sound.begin(), sound.end());
        for (; next < schedule.size() && schedule[next].frame == f; ++next)
            track.write(schedule[next].reg, schedule[next].value);
    }
    return out;
}

std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(DroneFeed, EqualsTheRecordersDroneTrackInBlocksOfAnySize) {
    const std::vector<float> want = drone_track();
    ASSERT_EQ(want.size(), capture::samples_through(frames, DroneFeed::rate_hz));
    // Writes all queued before rendering, or each frame's just ahead of its
    // sample (as the page feeds the worklet), with blocks of any size.
    for (const bool ahead : {false, true}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{128},
                                        std::size_t{709}, std::size_t{4096}}) {
            SCOPED_TRACE("block " + std::to_string(block) +
                         (ahead ? ", writes just ahead" : ", writes first"));
            DroneFeed feed;
            std::size_t next = 0;
            if (!ahead)
                for (const Write& w : schedule) feed.write(w.frame, w.reg, w.value);
            std::vector<float> got;
            std::vector<float> buffer(block);
            while (got.size() < want.size()) {
                if (ahead)
                    for (; next < schedule.size() &&
                           capture::samples_through(schedule[next].frame, DroneFeed::rate_hz) <
                               got.size() + block;
                         ++next)
                        feed.write(schedule[next].frame, schedule[next].reg, schedule[next].value);
                const std::size_t n = std::min(block, want.size() - got.size());
                feed.render(std::span<float>(buffer).first(n));
                got.insert(got.end(), buffer.begin(), buffer.begin() + long(n));
            }
            EXPECT_EQ(feed.late_writes(), 0u);
            for (std::size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(bits(got[i]), bits(want[i]))
                    << "sample " << i << ": got " << got[i] << ", want " << want[i];
        }
    }
}

TEST(DroneFeed, AWriteAfterItsSampleIsAppliedAtOnceAndCounted) {
    DroneFeed feed;
    std::vector<float> buffer(2000);
    feed.render(buffer);
    feed.write(1, 0xB0, 0x32);  // due at sample 709
    feed.write(2, 0xB0, 0x12);  // 1418
    feed.write(3, 0xB0, 0x32);  // 2127: still ahead
    EXPECT_EQ(feed.late_writes(), 2u);
    feed.render(buffer);
    EXPECT_EQ(feed.samples(), 4000u);
    EXPECT_EQ(feed.late_writes(), 2u);
}

// A chip's state where the sound of frame 41 begins, taken before or after the
// writes made in frame 40 (which sound from there): restore() takes the state
// as holding them and drops them when they come; resume() applies them. Either
// way the rest of the drone is the recorder's.
TEST(DroneFeed, RestoredOrResumedAtAFrameGoesOnAsTheRecordersDrone) {
    const std::vector<float> want = drone_track();
    constexpr std::uint32_t frame = 41;
    const auto sample = [](std::uint32_t f) {
        return capture::samples_through(f, DroneFeed::rate_hz);
    };
    FmChip chip;
    std::size_t next = 0;
    for (std::uint32_t f = 0; f < frame - 1; ++f) {
        std::vector<float> discarded(sample(f) - (f == 0 ? 0 : sample(f - 1)));
        chip.render(discarded);
        for (; schedule[next].frame == f; ++next)
            chip.write(schedule[next].reg, schedule[next].value);
    }
    std::vector<float> discarded(sample(frame - 1) - sample(frame - 2));
    chip.render(discarded);
    FmChip::State before, after;
    chip.save(before);
    for (std::size_t i = next; schedule[i].frame == frame - 1; ++i)
        chip.write(schedule[i].reg, schedule[i].value);
    chip.save(after);

    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed before the writes" : "restored after them");
        DroneFeed feed;
        if (resumed)
            feed.resume(before, frame);
        else
            feed.restore(after, frame);
        for (const Write& w : schedule) feed.write(w.frame, w.reg, w.value);
        std::vector<float> got(want.size() - sample(frame - 1));
        feed.render(got);
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(bits(got[i]), bits(want[sample(frame - 1) + i]))
                << "sample " << i << " of frame " << frame << "'s sound on: got " << got[i]
                << ", want " << want[sample(frame - 1) + i];
    }
}

}  // namespace
}  // namespace vz::web
