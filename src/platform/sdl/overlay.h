// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own short notes ("paused", "volume 60%", a saved file's name),
// drawn over the scaled picture in the window's pixels: never in the screen
// memory the show draws in and reads back.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/sdl/geometry.h"

namespace vz {

struct OverlayImage {
    Size size;
    std::vector<std::uint32_t> pixels;  // row-major, size.w a row
};

// `text` in the firmware's 8x16 character set, one row of glyphs a line ('\n'
// ends one), each glyph pixel `scale` wide and high, `ink` on a box of `paper`
// as wide as the longest line, with a margin of half a glyph's width.
OverlayImage render_overlay(std::string_view text, int scale, std::uint32_t ink,
                            std::uint32_t paper);

// The glyph scale for a picture `box_height` pixels high: a line of text about
// a 25th of the picture, as on the VGA's own text screen.
inline int overlay_scale(int box_height) {
    return box_height >= 800 ? 3 : box_height >= 400 ? 2 : 1;
}

// The overlay's place: the picture's top left corner, a glyph's width in.
inline Box overlay_box(const Box& picture, Size overlay, int scale) {
    return {picture.x + 8 * scale, picture.y + 8 * scale, overlay.w, overlay.h};
}

}  // namespace vz
