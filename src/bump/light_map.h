// SPDX-License-Identifier: GPL-3.0-or-later
// The radial spot of light through which the bump shader turns slopes into
// brightness: 256x256 colour indices, entry (column, row) at row*256+column.
#pragma once

#include <array>
#include <cstdint>

namespace vz {

using LightMap = std::array<std::uint8_t, 65536>;

struct LightMapState {
    std::int16_t column = 0;
    std::int16_t row = 0;
    float light_centre = 128.0f;
    float light_radius = 128.0f;
    float light_gain = 254.0f;  // weight of the linear part of the falloff
    float f = 0.0f;             // falloff of the current entry, 0..1
    std::int16_t value = 0;
};

// Fills the map entry by entry, leaving the record at the last entry's values.
void build_light_map(LightMap& light_map, LightMapState& state);

}  // namespace vz
