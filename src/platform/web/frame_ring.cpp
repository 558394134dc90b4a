// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/frame_ring.h"

namespace vz::web {

// Holds pictures in a circle of fixed slots, copied in after the newest and taken from the oldest,
// relying on frame numbers that rise.
void FrameRing::push(std::uint32_t frame, const Surface& screen, const Dac& dac) {
    FramePicture& slot = slots_[(first_ + count_) % capacity];
    slot.frame = frame;
    slot.screen = screen;
    slot.dac = dac;
    ++count_;
    newest_ = frame;
}

const FramePicture* FrameRing::take_due(std::uint32_t due) {
    int taken = 0;
    while (taken < count_ && slots_[(first_ + taken) % capacity].frame <= due) ++taken;
    if (taken == 0) return nullptr;
    // With 5, 6 and 7 held and 6 due, 6 is returned and 7 stays.
    const FramePicture* picture = &slots_[(first_ + taken - 1) % capacity];
    first_ = (first_ + taken) % capacity;
    count_ -= taken;
    return picture;
}

}  // namespace vz::web
