// SPDX-License-Identifier: GPL-3.0-or-later
// What separates an OPL2 from an OPL3 in its OPL2-compatible mode, as far as the
// waveform registers go. On an OPL2 every operator plays a sine while register
// 01h bit 5 (waveform-select enable) is clear, whatever E0h-F5h hold; the OPL3
// ignores that bit and always obeys E0h-F5h. The gate sits in front of the OPL3:
// it keeps what was written to E0h-F5h and hands on 0 for them while the enable
// is clear, the kept values while it is set, and all of them again when it flips.
#pragma once

#include <array>
#include <cstdint>

namespace vz {

class Opl2Gate {
public:
    static constexpr std::uint8_t waveform_first = 0xE0;
    static constexpr std::uint8_t waveform_last = 0xF5;
    static constexpr std::uint8_t waveform_enable = 0x20;  // in register 01h

    // Passes one register write on to `chip(reg, value)` as an OPL2 would take it.
    template <class Chip>
    void write(std::uint8_t reg, std::uint8_t value, Chip&& chip) {
        if (reg >= waveform_first && reg <= waveform_last) {
            waveforms_[reg - waveform_first] = value;
            chip(reg, enabled_ ? value : std::uint8_t{0});
            return;
        }
        chip(reg, value);
        if (reg != 0x01) return;
        const bool enabled = (value & waveform_enable) != 0;
        if (enabled == enabled_) return;
        enabled_ = enabled;
        for (int i = 0; i < int(waveforms_.size()); ++i)
            chip(static_cast<std::uint8_t>(waveform_first + i), enabled_ ? waveforms_[i] : 0);
    }

private:
    std::array<std::uint8_t, waveform_last - waveform_first + 1> waveforms_{};
    bool enabled_ = false;  // the chip powers up with 01h = 0
};

}  // namespace vz
