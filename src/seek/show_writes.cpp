// SPDX-License-Identifier: GPL-3.0-or-later
// The show's register writes, apart from the drone's timeline so that a
// machine can build the timeline from writes made elsewhere without the show.
#include <memory>

#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "platform/headless.h"
#include "platform/pc_rules.h"
#include "seek/drone_timeline.h"

namespace vz::seek {

std::vector<TimedWrite> show_writes() {
    HeadlessPc pc;
    // Bus operations made before each frame began; frame f's at begun[f - 1].
    std::vector<std::size_t> begun;
    begun.reserve(show_frames);
    pc.set_observer(
        [&](std::uint32_t, const Surface&, const Dac&) { begun.push_back(pc.bus().size()); });
    std::unique_ptr<Show> show(new Show{pc});
    demo_main(*show);
    pc.set_observer({});

    std::vector<TimedWrite> writes;
    RegisterLatch latch;
    std::uint32_t frame = 1;
    for (std::size_t i = 0; i < pc.bus().size(); ++i) {
        while (frame <= begun.size() && begun[frame - 1] <= i) ++frame;
        if (const auto write = latch.take(pc.bus()[i]))
            writes.push_back({frame, write->first, write->second});
    }
    return writes;
}

}  // namespace vz::seek
