// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/raster.h"

#include <algorithm>

namespace vz {

// Fills whichever surface draw_target points at. The pointer is used unchecked and starts null in
// a Raster, so it has to be set before a clear or present.
void clear_target(Raster& raster) { raster.draw_target->fill(0); }

void present(const Raster& raster, Surface& screen) {
    std::copy(raster.draw_target->begin(), raster.draw_target->end(), screen.begin());
}

void clear_target_reference(Raster& raster) {
    for (std::uint8_t& pixel : *raster.draw_target) pixel = 0;
}

void present_reference(const Raster& raster, Surface& screen) {
    for (int o = 0; o < surface_bytes; ++o) screen[o] = (*raster.draw_target)[o];
}

}  // namespace vz
