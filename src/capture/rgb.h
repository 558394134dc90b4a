// Colours as a capture shows them: the DAC's 6-bit components widened to 8 bits
// the way a VGA's full scale maps to a modern one (63 becomes 255), and integer
// nearest-neighbour scaling per axis.
#pragma once

#include <cstdint>

namespace vz::capture {

constexpr std::uint8_t widen_component(std::uint8_t v6) {
    return static_cast<std::uint8_t>((v6 << 2) | (v6 >> 4));
}

struct Scale {
    int x = 1;
    int y = 1;
    static constexpr int max_factor = 16;
    bool operator==(const Scale&) const = default;
};

}  // namespace vz::capture
