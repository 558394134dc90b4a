/*
 * Clears, copies and draws on whichever surface draw_target points to; the pointer is followed
 * unchecked, so it must be set first.
 */
#include "raster/raster.h"

#include <algorithm>

namespace vz {

namespace {

// Offsets are 16-bit: every pixel the show touches lies below 64000.
std::uint16_t offset_of(std::int16_t x, std::int16_t y) {
    // Column 319 of row 199 gives 63999; x = -1 on row 0 would wrap to 65535, past the surface.
    return static_cast<std::uint16_t>(y * surface_width + x);
}

}  // namespace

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

void plot(Raster& raster, std::int16_t x, std::int16_t y) {
    (*raster.draw_target)[offset_of(x, y)] = raster.pen;
}

void plot_big(Raster& raster, std::int16_t x, std::int16_t y) {
    Surface& target = *raster.draw_target;
    const std::uint16_t o = offset_of(x, y);
    target[o] = raster.pen;
    // Needs x at most 318 and y at most 198: from column 319 this would land on the next row.
    target[o + 1] = raster.pen;
    target[o + surface_width] = raster.pen;
    target[o + surface_width + 1] = raster.pen;
}

}  // namespace vz
