// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/fast_forward.h"

#include "platform/pc_rules.h"

namespace vz::seek {

void hand_over_palette(Platform& live, const Dac& dac, const std::array<bool, 256>& loaded) {
    for (int first = 0; first < 256;) {
        if (!loaded[first]) {
            ++first;
            continue;
        }
        int end = first;
        while (end < 256 && loaded[end]) ++end;
        live.load_dac(std::uint8_t(first), end - first, dac.data() + 3 * first);
        first = end;
    }
}

void FastForward::load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) {
    if (handed_over_) return live_.load_dac(start_index, count, components);
    load_dac_entries(dac_, start_index, count, components);
    for (int i = 0; i < count; ++i) loaded_[(start_index + i) % 256] = true;
}

bool FastForward::retrace_active() {
    if (handed_over_) return live_.retrace_active();
    // As the headless PC: every poll flips the beam, each off-to-on flip a frame.
    if (retrace_ || frames_ + 1 < target_) {
        retrace_ = !retrace_;
        if (retrace_) ++frames_;
        return retrace_;
    }
    // The show waits for frame `target` to begin: from here on the live machine
    // paces it, showing what was drawn in the colours loaded so far.
    handed_over_ = true;
    hand_over_palette(live_, dac_, loaded_);
    return live_.retrace_active();
}

}  // namespace vz::seek
