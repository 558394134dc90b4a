// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/play.h"

#include <memory>

#include "driver/demo.h"
#include "seek/fast_forward.h"

namespace vz::seek {

void play(Platform& live, std::uint32_t first, const std::function<void(std::uint32_t)>& starting,
          const PlayNearby& nearby) {
    for (std::uint32_t frame = first;;) {
        if (starting) starting(frame);
        try {
            // Inside the try, so a seek thrown from a nearby show restarts the loop just as one
            // from a fresh show does.
            if (nearby && nearby(live, frame)) return;
            FastForward machine(live, frame);
            std::unique_ptr<Show> show(new Show{machine});
            demo_main(*show);
            return;
        } catch (const SeekRequest& request) {
            // Other exceptions pass through to the caller; the new frame reaches `starting` before
            // anything plays.
            frame = request.frame;
        }
    }
}

}  // namespace vz::seek
