#include "bump/light_map.h"

#include <cmath>

namespace vz {

void build_light_map(LightMap& light_map, LightMapState& state) {
    const double centre = state.light_centre;
    const double radius = state.light_radius;
    const double gain = state.light_gain;
    for (std::int16_t row = 0; row < 256; ++row) {
        for (std::int16_t column = 0; column < 256; ++column) {
            state.column = column;
            state.row = row;
            const double dx = (column - centre) / radius;
            const double dy = (row - centre) / radius;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The falloff is kept as float32; everything after it is double again.
            state.f = static_cast<float>(1.0 - d);
            if (state.f < 0.0f) state.f = 0.0f;
            // f^10 by nine successive multiplications: the innermost entries rise
            // by up to 1, so that the centre alone reaches 255.
            const double f = state.f;
            double p = f;
            for (int i = 0; i < 9; ++i) p *= f;
            const double t = p + gain * f;
            state.value = static_cast<std::int16_t>(std::nearbyint(t));
            // The value lies within 0..255, so its low byte is the value itself.
            light_map[row * 256 + column] = static_cast<std::uint8_t>(state.value);
        }
    }
}

}  // namespace vz
