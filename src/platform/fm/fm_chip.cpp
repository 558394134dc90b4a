/*
 * Feeds register writes through the waveform gate into the emulator and turns its interleaved
 * stereo output into DC-blocked mono floats, one chunk at a time.
 */
#include "platform/fm/fm_chip.h"

#include <adplug/nemuopl.h>

#include <algorithm>

namespace vz {

FmChip::FmChip() : opl_(std::make_unique<CNemuopl>(rate_hz)) {}

// Defined here, where CNemuopl is a complete type, as unique_ptr needs to delete it.
FmChip::~FmChip() = default;

void FmChip::write(std::uint8_t reg, std::uint8_t value) {
    gate_.write(reg, value, [this](std::uint8_t r, std::uint8_t v) { opl_->write(r, v); });
}

void FmChip::render(std::span<float> out) {
    while (!out.empty()) {
        const int n = static_cast<int>(std::min<std::size_t>(out.size(), chunk));
        opl_->update(stereo_.data(), n);
        for (int i = 0; i < n; ++i) {
            // In its OPL2 mode the emulator sends every channel to both sides.
            const double mono = (double(stereo_[2 * i]) + double(stereo_[2 * i + 1])) / 65536.0;
            out[i] = static_cast<float>(dc_.step(mono));
        }
        out = out.subspan(n);
    }
}

}  // namespace vz
