// SPDX-License-Identifier: GPL-3.0-or-later
// The machine the show runs on: exactly the services it takes from a PC with a
// VGA display, a keyboard controller, an OPL2 chip, the video firmware's font
// and DOS. The show calls nothing else of the machine.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vga.h"

namespace vz {

inline constexpr int font_bytes = 4096;  // 256 glyphs of 16 rows

class Platform {
public:
    virtual ~Platform() = default;

    // VGA display. Mode 13h is 320x200 in 256 colours, 03h the 80x25 text mode.
    virtual void set_video_mode(std::uint8_t mode) = 0;
    // Loads `count` palette entries from `start_index`; `components` holds 3*count
    // 6-bit values, red, green, blue per entry. Shows at once.
    virtual void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) = 0;
    // Input status bit 3: a vertical retrace is in progress.
    virtual bool retrace_active() = 0;
    // The display memory of mode 13h; writes show at once, and it reads back.
    virtual Surface& screen() = 0;

    // Keyboard controller: the latest scan code received (set 1). Consumes nothing.
    virtual std::uint8_t read_scan_code() = 0;

    // OPL2 at the AdLib ports: address, data, status.
    virtual void fm_select(std::uint8_t reg) = 0;
    virtual void fm_data(std::uint8_t value) = 0;
    virtual std::uint8_t fm_status() = 0;

    // The firmware's 8x16 character set: 4096 bytes, glyph g's row r at g*16+r,
    // most significant bit leftmost.
    virtual std::span<const std::uint8_t, font_bytes> system_font() = 0;

    // DOS: writes the bytes of `text` up to, not including, the first '$'.
    virtual void print_text(const char* text) = 0;
    // DOS: ends the program with `status`. The show calls it last of all and runs
    // nothing after it; an implementation records the status and returns, so one
    // process can play many shows (the caller of demo_main reads it back).
    virtual void exit_program(std::uint8_t status) = 0;
};

}  // namespace vz
