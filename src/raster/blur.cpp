#include "raster/blur.h"

namespace vz {

void blur_decay(Surface& surface) {
    std::uint8_t* p = surface.data();
    constexpr int w = surface_width;
    // The walk's order is part of the result: p[o-1] and p[o-w] are this pass's
    // values, p[o+1] and p[o+w] the previous ones, and rows wrap into each other.
    for (int o = w; o < surface_bytes - w; ++o) {
        const unsigned sum = unsigned(p[o + w]) + p[o - w] + p[o - 1] + p[o + 1];
        const unsigned mean = sum >> 2;
        p[o] = static_cast<std::uint8_t>(mean == 0 ? 0 : mean - 1);
    }
}

}  // namespace vz
