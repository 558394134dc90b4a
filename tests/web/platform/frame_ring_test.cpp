// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/frame_ring.h"

#include <gtest/gtest.h>

#include <memory>

namespace vz::web {
namespace {

// A picture that says which frame it is: its first pixel and DAC component.
void push(FrameRing& ring, std::uint32_t frame) {
    auto screen = std::make_unique<Surface>();
    Dac dac{};
    (*screen)[0] = static_cast<std::uint8_t>(frame);
    // DAC components have six bits, so the number is masked to stay a valid one.
    dac[0] = static_cast<std::uint8_t>(frame & 0x3F);
    ring.push(frame, *screen, dac);
}

TEST(FrameRing, TakesTheNewestDueFrameAndDropsTheOlderOnes) {
    auto ring = std::make_unique<FrameRing>();
    EXPECT_EQ(ring->take_due(100), nullptr);
    for (std::uint32_t f = 1; f <= 5; ++f) push(*ring, f);
    EXPECT_EQ(ring->take_due(0), nullptr);
    EXPECT_EQ(ring->size(), 5);
    // Of frames 1 to 5, taking at 3 discards 1 and 2, hands out 3 and leaves 4 and 5.
    const FramePicture* shown = ring->take_due(3);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->frame, 3u);
    EXPECT_EQ(shown->screen[0], 3);
    EXPECT_EQ(shown->dac[0], 3);
    EXPECT_EQ(ring->size(), 2);
    EXPECT_EQ(ring->take_due(3), nullptr);  // shown once only
    shown = ring->take_due(1000);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->frame, 5u);
    EXPECT_TRUE(ring->empty());
    EXPECT_EQ(ring->newest_frame(), 5u);
}

TEST(FrameRing, NeverGivesAFrameBeforeItIsDueAcrossWrapAround) {
    auto ring = std::make_unique<FrameRing>();
    // Frames count from 1, so zero lets the first picture pass the strictly-greater check below.
    std::uint32_t next = 1, last_shown = 0;
    // Three frames in, then a due count that runs a little behind: the ring's
    // slots are reused many times over.
    for (std::uint32_t due = 0; due < 200; due += 2) {
        while (!ring->full() && next <= due + 12) push(*ring, next++);
        // At due 0 nothing is taken; after that each step of two frees slots for the next pushes.
        if (const FramePicture* shown = ring->take_due(due)) {
            ASSERT_LE(shown->frame, due);
            ASSERT_GT(shown->frame, last_shown);
            ASSERT_EQ(shown->screen[0], static_cast<std::uint8_t>(shown->frame))
                << "frame " << shown->frame;
            last_shown = shown->frame;
        }
    }
    EXPECT_EQ(last_shown, 198u);
}

TEST(FrameRing, IsFullAtItsCapacity) {
    auto ring = std::make_unique<FrameRing>();
    for (int f = 1; f <= FrameRing::capacity; ++f) {
        ASSERT_FALSE(ring->full());
        push(*ring, std::uint32_t(f));
    }
    EXPECT_TRUE(ring->full());
    // Taking frame 1 frees its slot, which is enough to end the full state.
    ring->take_due(1);
    EXPECT_FALSE(ring->full());
}

}  // namespace
}  // namespace vz::web
