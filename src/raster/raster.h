// SPDX-License-Identifier: GPL-3.0-or-later
// The raster record: the two off-screen surfaces, the drawing target and the pen,
// and the elementary operations on the target. Nothing here clips: every caller
// keeps its coordinates on the surface.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace vz {

struct Raster {
    Surface main_surface{};          // undefined until act one clears it; zero here
    Surface field_surface{};         // the height field, and act four's canvas
    Surface* draw_target = nullptr;  // main_surface, field_surface or the screen
    std::uint8_t pen = 255;
};

void clear_target(Raster& raster);
// Copies the target to the screen, offset for offset; the target is unchanged.
void present(const Raster& raster, Surface& screen);
// The same two a byte at a time, in ascending order.
void clear_target_reference(Raster& raster);
void present_reference(const Raster& raster, Surface& screen);

// The offset of (x, y), in 16 bits: every pixel the show touches lies below
// 64000. The plots are inline: the lines, dots and points call them per pixel.
inline std::uint16_t offset_of(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(y * surface_width + x);
}

// Writes the pen at y*320+x.
inline void plot(Raster& raster, std::int16_t x, std::int16_t y) {
    (*raster.draw_target)[offset_of(x, y)] = raster.pen;
}

// Writes the pen to the 2x2 block whose top-left is (x, y).
inline void plot_big(Raster& raster, std::int16_t x, std::int16_t y) {
    Surface& target = *raster.draw_target;
    const std::uint16_t o = offset_of(x, y);
    target[o] = raster.pen;
    target[o + 1] = raster.pen;
    target[o + surface_width] = raster.pen;
    target[o + surface_width + 1] = raster.pen;
}

}  // namespace vz
