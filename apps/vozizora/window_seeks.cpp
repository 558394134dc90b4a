// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_seeks.h"

#include <string_view>
#include <utility>

#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "seek/play.h"
#include "seek/when.h"

namespace vz::window {

std::string moment_note(std::uint32_t frame) {
    // The notes are drawn in the firmware's character set, code page 866,
    // where the middle dot is one byte.
    const std::string text = seek::moment_note(frame);
    constexpr std::string_view dot = "\u00b7";
    std::string note;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, dot.size(), dot) == 0) {
            note += '\xFA';
            at += dot.size();
        } else {
            note += text[at++];
        }
    }
    return note;
}

WindowSeeks::WindowSeeks()
    : timeline_(seek::show_writes()), builder_([this] { timeline_.build(&stop_); }) {}

WindowSeeks::~WindowSeeks() {
    stop_ = true;
    if (builder_.joinable()) builder_.join();
}

void WindowSeeks::wait_until_built() {
    if (builder_.joinable()) builder_.join();
    parking_.wait_until_parked();
}

bool WindowSeeks::play_parked(Platform& live, std::uint32_t frame) {
    // A window played through from the start never pays for the parked shows.
    const bool first = std::exchange(first_play_, false);
    if (first && frame == 1) return false;
    parking_.start(live.system_font());
    const std::unique_ptr<seek::ParkedShow> show = parking_.claim(frame);
    if (!show) return false;
    ++parked_plays_;
    show->play_on(live, frame);
    return true;
}

ShowOutline WindowSeeks::outline() const { return {show_frames, seek::act_starts}; }

void WindowSeeks::leave_for(std::uint32_t frame) { throw seek::SeekRequest{frame}; }

bool WindowSeeks::drone_ready(std::uint32_t frame) const {
    // The state before the frame is made: at most a stretch to play on.
    return (frame - 1) / seek::DroneTimeline::snapshot_every < timeline_.states_made();
}

void WindowSeeks::drone_at(std::uint32_t frame, FmChip::State& state) {
    timeline_.seek(chip_, frame);
    chip_.save(state);
}

void play_with_seeks(SdlPlatform& platform, WindowSeeks& seeks, std::uint32_t first) {
    play_with_seeks(platform, seeks, seeks, first);
}

void play_with_seeks(SdlPlatform& platform, SeekHandler& handler, WindowSeeks& seeks,
                     std::uint32_t first) {
    // However the show ends, nothing goes on being parked for it.
    struct StopParking {
        WindowSeeks& seeks;
        ~StopParking() { seeks.stop_parking(); }
    } stop_parking{seeks};
    platform.set_seek_handler(&handler);
    seek::play(
        platform, first, [&platform](std::uint32_t frame) { platform.begin_at(frame); },
        [&seeks](Platform& live, std::uint32_t frame) { return seeks.play_parked(live, frame); });
    platform.set_seek_handler(nullptr);
}

void play_with_seeks(SdlPlatform& platform, SeekHandler& handler, std::uint32_t first) {
    platform.set_seek_handler(&handler);
    seek::play(platform, first, [&platform](std::uint32_t frame) { platform.begin_at(frame); });
    platform.set_seek_handler(nullptr);
}

}  // namespace vz::window
