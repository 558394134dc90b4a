// SPDX-License-Identifier: GPL-3.0-or-later
// Seeking in the window: the show played unseen up to any frame (seek::play)
// from the parked show nearest before it, made on a thread of their own once
// the first seek comes (or the show starts elsewhere than at frame 1), else
// from frame 1; and the drone set there from the chip's states along the
// show, made on a thread of their own as the window opens.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/fm/fm_state.h"  // before the timeline, which indexes its states inline
#include "platform/sdl/sdl_platform.h"
#include "seek/drone_timeline.h"
#include "seek/show_parking.h"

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

    // Starts parking shows now, on the live machine's `font`, rather than at
    // the first seek.
    void park_shows(std::span<const std::uint8_t, font_bytes> font) { parking_.start(font); }
    // Plays the parked show nearest before `frame` on `live` from there, as
    // seek::PlayNearby; parks shows from the first seek on.
    bool play_parked(Platform& live, std::uint32_t frame);
    // The show has ended: no more shows are parked.
    void stop_parking() { parking_.stop(); }
    const seek::ShowParking& parking() const { return parking_; }
    // The plays that came from a parked show so far.
    int parked_plays() const { return parked_plays_; }

    // Waits until every state is made and, if parking started, every show
    // parked (for tests and measurements).
    void wait_until_built();

private:
    seek::ShowParking parking_;
    bool first_play_ = true;
    int parked_plays_ = 0;
    seek::DroneTimeline timeline_;
    FmChip chip_;  // where a state is played on to its frame
    std::atomic<bool> stop_{false};
    std::thread builder_;
};

// Plays the show on `platform` from frame `first`, seeking as its keys ask,
// until a show ends: each seek played from the parked shows of `seeks`, and
// carried out by `handler` (`seeks` itself but where a probe looks on).
void play_with_seeks(SdlPlatform& platform, WindowSeeks& seeks, std::uint32_t first);
void play_with_seeks(SdlPlatform& platform, SeekHandler& handler, WindowSeeks& seeks,
                     std::uint32_t first);
// The same with every seek played unseen from frame 1 (the yardstick).
void play_with_seeks(SdlPlatform& platform, SeekHandler& handler, std::uint32_t first);

}  // namespace vz::window
