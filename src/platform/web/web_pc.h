// SPDX-License-Identifier: GPL-3.0-or-later
// The PC in a browser page. The show runs on its own stack (the page suspends
// and resumes it); every wait for the retrace takes one frame, as on the
// headless PC, and as each frame begins its picture goes into the frame ring
// and the page's pacing hook decides when the show may go on. Register writes
// are kept with the frame they were made in, for the page to pass to the
// sound; keys arrive from the page as scan codes, a press held until the show
// has read it (see HeldKeys).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_rules.h"
#include "platform/platform.h"
#include "platform/web/canvas_image.h"
#include "platform/web/frame_ring.h"

namespace vz::web {

// A register write made while `frame` frames had begun; it is heard from the
// end of that frame on (frame 0: before start-up, from the first sample).
struct StampedWrite {
    std::uint32_t frame = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const StampedWrite&) const = default;
};

// The keyboard controller's latest byte, mended for people: a press stays the
// byte the show reads until it has read it once, so that a tap shorter than a
// frame, or made while the show is not looking, is still seen (an Esc then
// ends the show at its next test); what came in meanwhile follows in order.
// A release needs no read: one followed by another byte is passed over.
class HeldKeys {
public:
    static constexpr int capacity = 8;

    void arrive(std::uint8_t code);
    std::uint8_t read();

private:
    static bool is_press(std::uint8_t code) { return (code & 0x80) == 0; }
    void advance();

    std::uint8_t current_ = 0;
    bool unread_press_ = false;
    std::array<std::uint8_t, capacity> waiting_{};  // oldest first
    int count_ = 0;
};

class WebPc final : public Platform {
public:
    // Called as frame `frame` is about to begin, before its picture joins the
    // ring; returns once the show may go on, with room in the ring.
    using Pace = std::function<void(std::uint32_t frame)>;

    explicit WebPc(Pace pace);

    // The machine as it was made, for a fresh show whose first frame shown is
    // `first` (a seek): the frames count on from first - 1.
    void restart(std::uint32_t first);

    // A scan code from the keyboard; the show sees it from its next read, or,
    // behind a press it has not read yet, after that one.
    void press(std::uint8_t code) { keys_.arrive(code); }

    FrameRing& ring() { return ring_; }
    // The register writes since the last call, oldest first.
    std::vector<StampedWrite> take_writes();
    std::uint32_t frames() const { return frame_; }
    std::uint8_t video_mode() const { return mode_; }
    const std::string& printed() const { return printed_; }
    std::optional<std::uint8_t> exit_status() const { return exit_status_; }

    void set_video_mode(std::uint8_t mode) override { mode_ = mode; }
    void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) override;
    bool retrace_active() override;
    Surface& screen() override { return screen_; }
    std::uint8_t read_scan_code() override { return keys_.read(); }
    void fm_select(std::uint8_t reg) override { latch_.take({BusOp::select, reg}); }
    void fm_data(std::uint8_t value) override;
    // Timers stopped, no interrupt; the low bits read 6 on an OPL2.
    std::uint8_t fm_status() override { return opl2_idle_status; }
    std::span<const std::uint8_t, font_bytes> system_font() override;
    void print_text(const char* text) override;
    void exit_program(std::uint8_t status) override { exit_status_ = status; }

private:
    Pace pace_;
    FrameRing ring_;
    bool retrace_ = true;  // the show starts inside a retrace
    std::uint32_t frame_ = 0;
    HeldKeys keys_;
    RegisterLatch latch_;
    std::uint8_t mode_ = 0x03;
    Surface screen_{};
    Dac dac_{};
    std::vector<StampedWrite> writes_;
    std::string printed_;
    std::optional<std::uint8_t> exit_status_;
};

}  // namespace vz::web
