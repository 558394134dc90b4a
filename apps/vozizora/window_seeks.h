// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking in the window: the show played afresh up to any frame (seek::play)
// and the drone set there from the chip's states along the show, made on a
// thread of their own as the window opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/fm/fm_state.h"  // before the timeline, which indexes its states inline
#include "platform/sdl/sdl_platform.h"
#include "seek/drone_timeline.h"

namespace vz::window {

// The note a seek shows (seek::moment_note), in the window's character set.
std::string moment_note(std::uint32_t frame);

class WindowSeeks final : public SeekHandler {
public:
    // Starts making the chip's states.
    WindowSeeks();
    // Stops making them, if not done.
    ~WindowSeeks() override;
    WindowSeeks(const WindowSeeks&) = delete;
    WindowSeeks& operator=(const WindowSeeks&) = delete;

    ShowOutline outline() const override;
    std::string moment_note(std::uint32_t frame) const override {
        return window::moment_note(frame);
    }
    [[noreturn]] void leave_for(std::uint32_t frame) override;
    bool drone_ready(std::uint32_t frame) const override;
    void drone_at(std::uint32_t frame, FmChip::State& state) override;

    // Waits until every state is made (for tests and measurements).
    void wait_until_built();

private:
    seek::DroneTimeline timeline_;
    FmChip chip_;  // where a state is played on to its frame
    std::atomic<bool> stop_{false};
    std::thread builder_;
};

// Plays the show on `platform` from frame `first`, seeking as its keys ask
// (carried out by `seeks`, a WindowSeeks but where a probe looks on), until a
// show ends.
void play_with_seeks(SdlPlatform& platform, SeekHandler& seeks, std::uint32_t first);

}  // namespace vz::window
