// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_seeks.h"

#include <string_view>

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

void play_with_seeks(SdlPlatform& platform, SeekHandler& seeks, std::uint32_t first) {
    platform.set_seek_handler(&seeks);
    seek::play(platform, first, [&platform](std::uint32_t frame) { platform.begin_at(frame); });
    platform.set_seek_handler(nullptr);
}

}  // namespace vz::window
