// SPDX-License-Identifier: GPL-3.0-or-later
#include "bump/light_map.h"

#include <cmath>

namespace vz {

namespace {

struct Entry {
    float f;
    std::int16_t value;
};

Entry light_entry(const LightMapState& state, int column, int row) {
    const double centre = state.light_centre;
    const double radius = state.light_radius;
    const double dx = (column - centre) / radius;
    const double dy = (row - centre) / radius;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The falloff is kept as float32; everything after it is double again.
    float falloff = static_cast<float>(1.0 - d);
    if (falloff < 0.0f) falloff = 0.0f;
    // f^10 by nine successive multiplications: the innermost entries rise by up
    // to 1, so that the centre alone reaches 255.
    const double f = falloff;
    double p = f;
    for (int i = 0; i < 9; ++i) p *= f;
    const double t = p + state.light_gain * f;
    return {falloff, static_cast<std::int16_t>(std::nearbyint(t))};
}

}  // namespace

void build_light_map(LightMap& light_map, LightMapState& state) {
    for (std::int16_t row = 0; row < 256; ++row) {
        for (std::int16_t column = 0; column < 256; ++column) {
            state.column = column;
            state.row = row;
            const Entry entry = light_entry(state, column, row);
            state.f = entry.f;
            state.value = entry.value;
            // The value lies within 0..255, so its low byte is the value itself.
            light_map[row * 256 + column] = static_cast<std::uint8_t>(state.value);
        }
    }
}

}  // namespace vz
