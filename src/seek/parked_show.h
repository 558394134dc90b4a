// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh show played unseen up to a frame and kept waiting there, on a stack
// of its own (a Fiber), for a seek to a frame at or after it: then it plays on
// unseen to that frame and is shown from there, exactly as a show played
// unseen from frame 1 (FastForward) would be. Parking touches no live machine:
// it may run on any thread. Until it is handed a live machine the show draws
// into screen memory of its own; at the hand-over the live machine gets that
// picture and the mode switch, and as the sought frame begins, the palette.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "driver/show.h"
#include "platform/platform.h"
#include "seek/fiber.h"

namespace vz::seek {

// The machine a parked show plays on: the headless PC's beam until the frame
// it waits at, where it suspends its fiber; once handed a live machine, as
// FastForward up to the target frame and the live machine after.
class ParkedMachine final : public Platform {
public:
    ParkedMachine(std::span<const std::uint8_t, font_bytes> font, std::uint32_t frame, Fiber& fiber,
                  const std::atomic<bool>* stop)
        : font_(font), fiber_(fiber), stop_(stop), target_(frame) {}

    // The frame the show waits to begin (from 1).
    std::uint32_t frame() const { return target_; }
    // Parks one frame further on, at the next resume.
    void wait_one_more() { ++target_; }
    // The stop was seen: the show waits somewhere short of its frame.
    bool stopped() const { return stopped_; }
    // The show's own screen memory, shown to no one.
    const Surface& own_screen() const { return own_screen_; }
    // From here on `live` is the machine, shown from `target` (>= frame()) on.
    void hand_to(Platform& live, std::uint32_t target);

    void set_video_mode(std::uint8_t mode) override;
    void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) override;
    bool retrace_active() override;
    Surface& screen() override { return live_ != nullptr ? live_->screen() : own_screen_; }
    std::uint8_t read_scan_code() override { return handed_over_ ? live_->read_scan_code() : 0; }
    void fm_select(std::uint8_t reg) override {
        if (handed_over_) live_->fm_select(reg);
    }
    void fm_data(std::uint8_t value) override {
        if (handed_over_) live_->fm_data(value);
    }
    std::uint8_t fm_status() override { return handed_over_ ? live_->fm_status() : 0; }
    std::span<const std::uint8_t, font_bytes> system_font() override { return font_; }
    // The show prints and exits only after its last frame, long shown by then.
    void print_text(const char* text) override {
        if (live_ != nullptr) live_->print_text(text);
    }
    void exit_program(std::uint8_t status) override {
        if (live_ != nullptr) live_->exit_program(status);
    }

private:
    std::span<const std::uint8_t, font_bytes> font_;
    Fiber& fiber_;
    const std::atomic<bool>* stop_;
    Platform* live_ = nullptr;
    std::uint32_t target_;
    std::uint32_t frames_ = 0;  // begun unseen
    bool retrace_ = true;       // the show starts inside a retrace
    bool handed_over_ = false;
    bool stopped_ = false;
    int mode_ = -1;  // the mode the show set last; -1: none yet
    Surface own_screen_{};
    Dac dac_{};
    std::array<bool, 256> loaded_{};
};

class ParkedShow {
public:
    // A show to park at `frame` (>= 1), on `font` (the live machine's). Makes
    // everything it needs; plays nothing yet.
    ParkedShow(std::span<const std::uint8_t, font_bytes> font, std::uint32_t frame,
               const std::atomic<bool>* stop = nullptr);
    ParkedShow(const ParkedShow&) = delete;
    ParkedShow& operator=(const ParkedShow&) = delete;

    // Plays the show unseen until its frame begins, or the first frame after
    // it at which the show is not drawing on the screen itself (the screen
    // changes hands at the hand-over). False if `stop` was set first; the
    // show is then of no use.
    bool park();
    // The frame it waits at.
    std::uint32_t frame() const { return machine_.frame(); }
    // Plays the show on `live`, shown from `target` (frame() or later) on,
    // until it ends; throws what the show throws (a SeekRequest). Once only.
    void play_on(Platform& live, std::uint32_t target);

    // Memory: the show, its machine and the stack it touched.
    std::size_t bytes() const;

private:
    Fiber fiber_;
    ParkedMachine machine_;
    std::unique_ptr<Show> show_;
};

}  // namespace vz::seek
