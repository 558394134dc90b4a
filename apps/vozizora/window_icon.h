// SPDX-License-Identifier: GPL-3.0-or-later
// The icon the window shows in docks and task switchers: the program's own
// icon, built into it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vz::window {

struct Icon {
    int size = 0;                    // pixels a side
    std::vector<std::uint8_t> rgba;  // size * size pixels, 4 bytes each, row-major
};

// Nothing if the built-in picture cannot be decoded (the window then has none).
std::optional<Icon> window_icon();

}  // namespace vz::window
