#include "bump/light_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// What the entry-by-entry walk leaves in the record: the last entry's working values.
void leave_last_entry(LightMapState& state) {
    const Entry last = light_entry(state, 255, 255);
    state.column = 255;
    state.row = 255;
    state.f = last.f;
    state.value = last.value;
}

}  // namespace

void build_light_map(LightMap& light_map, LightMapState& state) {
    // With the centre on a whole entry, (column - centre) and (row - centre) are
    // exact small integers and the distance depends only on their squares' sum,
    // so an entry equals its mirror images about the centre row, the centre
    // column and the diagonal, bit for bit. Only entries whose mirrors are all
    // inside the table are shared; row 0 and column 0 are computed on their own.
    const double centre = state.light_centre;
    const int c = static_cast<int>(centre);
    if (centre != c || c < 0 || c > 255) {
        build_light_map_reference(light_map, state);
        return;
    }
    const int reach = std::min(c, 255 - c);  // c - reach .. c + reach all lie in 0..255
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            const int a = column - c, b = row - c;
            const bool shared = std::abs(a) <= reach && std::abs(b) <= reach;
            // Compute one entry of each mirror set (0 <= b <= a) and copy it.
            if (shared && !(b >= 0 && b <= a)) continue;
            const std::uint8_t v = static_cast<std::uint8_t>(light_entry(state, column, row).value);
            light_map[row * 256 + column] = v;
            if (!shared) continue;
            const int mirrors[8][2] = {{a, b}, {-a, b}, {a, -b}, {-a, -b},
                                       {b, a}, {-b, a}, {b, -a}, {-b, -a}};
            for (const auto& m : mirrors) light_map[(c + m[1]) * 256 + c + m[0]] = v;
        }
    }
    leave_last_entry(state);
}

void build_light_map_reference(LightMap& light_map, LightMapState& state) {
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
