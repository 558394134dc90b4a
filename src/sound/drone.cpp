// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/drone.h"

#include <array>
#include <utility>

namespace vz {

void opl_write(Platform& platform, std::uint8_t reg, std::uint8_t value) {
    platform.fm_select(reg);
    for (int i = 0; i < 3; ++i) platform.fm_status();
    platform.fm_data(value);
    for (int i = 0; i < 16; ++i) platform.fm_status();
}

void opl_silence(Platform& platform) {
    for (int reg = 0xF5; reg >= 0x01; --reg) opl_write(platform, static_cast<std::uint8_t>(reg), 0);
}

void start_drone(Platform& platform) {
    // Modulator: operator registers 20h/40h/60h/80h/E0h; carrier: 23h/43h/63h/83h.
    static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 12> writes = {{
        {0x20, 0xF0},  // modulator: AM, VIB, sustained, KSR, multiplier 1/2
        {0x40, 0x10},  // modulator: total level 16 (12 dB down)
        {0x60, 0xF0},  // modulator: fastest attack, no decay
        {0x80, 0x77},  // modulator: sustain level 7, release 7
        {0xA0, 0xAE},  // channel 0: F-number low byte (1AEh = 430)
        {0x23, 0x73},  // carrier: VIB, sustained, KSR, multiplier 3
        {0x43, 0x00},  // carrier: full level
        {0x63, 0xF0},  // carrier: fastest attack, no decay
        {0x83, 0x77},  // carrier: sustain level 7, release 7
        {0xC0, 0x04},  // channel 0: feedback 2, FM connection
        {0xE0, 0x03},  // modulator: waveform 3 (inert while 01h bit 5 is clear)
        {0xB0, 0x25},  // channel 0: key on, block 1, F-number high bits 01
    }};
    for (const auto& [reg, value] : writes) opl_write(platform, reg, value);
}

}  // namespace vz
