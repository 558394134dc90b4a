// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/frame_clock.h"

#include <thread>

namespace vz {

namespace {

class SteadyFrameClock final : public FrameClock {
public:
    Nanos now() override {
        return std::chrono::duration_cast<Nanos>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_until(Nanos when) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(when)));
    }
};

}  // namespace

FrameClock& steady_frame_clock() {
    static SteadyFrameClock clock;  // stateless: the one steady clock of the process
    return clock;
}

}  // namespace vz
