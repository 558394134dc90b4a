// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/seek_keys.h"

#include <algorithm>
#include <cstdint>

namespace vz {

// Does the arithmetic in signed 64 bits, so a step back past the start goes negative instead of
// wrapping, and then clamps: from frame 100, seek_back gives -250 and lands on 1. The show must
// have at least one frame, because std::clamp needs its upper bound not to be below 1.
std::optional<std::uint32_t> seek_target(const ShowOutline& show, WindowAction action,
                                         std::uint32_t frame) {
    using A = WindowAction;
    const std::int64_t last = show.frames;
    const auto within = [last](std::int64_t f) {
        return std::uint32_t(std::clamp<std::int64_t>(f, 1, last));
    };
    const std::int64_t at = frame;
    switch (action) {
        case A::seek_back:
            return within(at - seek_step_frames);
        case A::seek_forward:
            return within(at + seek_step_frames);
        case A::seek_back_little:
            return within(at - seek_little_step_frames);
        case A::seek_forward_little:
            return within(at + seek_little_step_frames);
        case A::step_back:
            return within(at - 1);
        case A::to_start:
            return 1;
        case A::previous_act:
        case A::next_act: {
            // The act on screen: the last whose start is not after the frame.
            std::size_t act = 0;
            while (act + 1 < show.act_starts.size() && show.act_starts[act + 1] <= frame) ++act;
            // Goes to the start of the act before, not of the one on screen. With starts 1, 100,
            // 200, 300 and frame 250, act is 2 and the answer 100; in the first act it is that
            // act's own start.
            if (action == A::previous_act) return show.act_starts[act == 0 ? 0 : act - 1];
            if (act + 1 == show.act_starts.size()) return std::nullopt;  // none further
            return show.act_starts[act + 1];
        }
        default:
            return std::nullopt;
    }
}

}  // namespace vz
