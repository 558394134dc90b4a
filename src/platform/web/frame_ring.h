// SPDX-License-Identifier: GPL-3.0-or-later
// The frames the show has begun and the page has not yet shown, oldest first.
// The show runs a few frames ahead of the clock into it; at each display refresh
// the page takes the newest frame that is due, and every older one is dropped
// unseen (a 60 Hz display cannot show every frame of a 70 Hz mode). No frame is
// ever taken before it is due.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga.h"

namespace vz::web {

struct FramePicture {
    std::uint32_t frame = 0;  // from 1
    Surface screen{};
    Dac dac{};
};

class FrameRing {
public:
    static constexpr int capacity = 16;

    bool full() const { return count_ == capacity; }
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    // The frame the show began last (0 before the first).
    std::uint32_t newest_frame() const { return newest_; }

    // Adds the picture of `frame`, which follows the last one added; the caller
    // makes sure the ring is not full.
    void push(std::uint32_t frame, const Surface& screen, const Dac& dac);
    // The newest picture whose frame is at most `due`, with every older one
    // dropped; nullptr (and nothing dropped) when none is due yet. The picture
    // stays valid until the next push.
    const FramePicture* take_due(std::uint32_t due);
    // Every picture dropped, as before the first push.
    void clear() { first_ = count_ = 0, newest_ = 0; }

private:
    std::array<FramePicture, capacity> slots_{};
    int first_ = 0;
    int count_ = 0;
    std::uint32_t newest_ = 0;
};

}  // namespace vz::web
