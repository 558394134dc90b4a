// SPDX-License-Identifier: GPL-3.0-or-later
// Integer nearest-neighbour scaling per axis, for video and images.
#pragma once

namespace vz::image {

struct Scale {
    int x = 1;
    int y = 1;
    static constexpr int max_factor = 16;
    bool operator==(const Scale&) const = default;
};

}  // namespace vz::image
