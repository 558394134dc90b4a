// SPDX-License-Identifier: GPL-3.0-or-later
// A machine that plays the show unseen up to a frame and from there on as the
// machine it stands in front of. To show frame N exactly, a fresh show is
// played from frame 1 on a FastForward to N: until N begins the retrace comes
// at every other poll, no key is pressed, the palette's loads are kept here and the FM
// chip's writes are dropped (whoever plays the sound sets its chip to frame N,
// see DroneTimeline); the pictures are drawn straight into the live machine's
// display memory, unshown. As frame N begins the live machine gets the palette
// and takes every call from then on. Nothing is allocated on the way.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace vz::seek {

// Loads into `live` the entries of `dac` that were `loaded` unseen, in runs;
// the others stay as the live machine's mode switch left them.
void hand_over_palette(Platform& live, const Dac& dac, const std::array<bool, 256>& loaded);

class FastForward final : public Platform {
public:
    // `target` from 1: the first frame the live machine shows.
    FastForward(Platform& live, std::uint32_t target) : live_(live), target_(target) {}

    // Frame `target` has begun: every call goes to the live machine.
    bool handed_over() const { return handed_over_; }
    std::uint32_t target() const { return target_; }

    void set_video_mode(std::uint8_t mode) override { live_.set_video_mode(mode); }
    void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) override;
    bool retrace_active() override;
    Surface& screen() override { return live_.screen(); }
    std::uint8_t read_scan_code() override { return handed_over_ ? live_.read_scan_code() : 0; }
    void fm_select(std::uint8_t reg) override {
        if (handed_over_) live_.fm_select(reg);
    }
    void fm_data(std::uint8_t value) override {
        if (handed_over_) live_.fm_data(value);
    }
    std::uint8_t fm_status() override { return handed_over_ ? live_.fm_status() : 0; }
    std::span<const std::uint8_t, font_bytes> system_font() override { return live_.system_font(); }
    void print_text(const char* text) override { live_.print_text(text); }
    void exit_program(std::uint8_t status) override { live_.exit_program(status); }

private:
    Platform& live_;
    std::uint32_t target_;
    std::uint32_t frames_ = 0;  // begun unseen
    bool retrace_ = true;       // the show starts inside a retrace
    bool handed_over_ = false;
    Dac dac_{};
    // The entries the show loaded unseen: only those reach the live machine,
    // whose others stay as its mode switch left them.
    std::array<bool, 256> loaded_{};
};

}  // namespace vz::seek
