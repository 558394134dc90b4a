// SPDX-License-Identifier: GPL-3.0-or-later
// The OPL2: an emulated OPL3 at the chip's own rate of 49716 samples a second,
// behind the OPL2 waveform gate, mixed to the chip's one output and AC-coupled.
// No device and no thread: the caller renders it as fast as it likes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/fm/dc_blocker.h"
#include "platform/fm/opl2_gate.h"

struct _opl3_chip;

namespace vz {

class FmChip {
public:
    static constexpr int rate_hz = 49716;  // the 14.318 MHz crystal / 288
    static constexpr double dc_cutoff_hz = 5.0;

    // Everything the chip's sound follows from, as plain bytes: a state may be
    // kept, copied or sent anywhere and restored into any FmChip.
    struct State;

    FmChip();
    ~FmChip();
    FmChip(const FmChip&) = delete;
    FmChip& operator=(const FmChip&) = delete;

    void write(std::uint8_t reg, std::uint8_t value);
    // The next out.size() samples, full scale +-1.
    void render(std::span<float> out);

    void save(State& state) const;
    // From here on the chip sounds exactly as the one `state` was saved from
    // did after the save.
    void restore(const State& state);

private:
    std::unique_ptr<_opl3_chip> opl_;
    Opl2Gate gate_;
    DcBlocker dc_{dc_cutoff_hz, rate_hz};
};

}  // namespace vz
