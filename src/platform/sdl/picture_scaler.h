// SPDX-License-Identifier: GPL-3.0-or-later
// The picture scaled on the CPU in one pass, from the screen's 8-bit indices
// through the palette straight into the window's pixels: for each output pixel
// at most two source columns and two source rows, blended by fixed weights
// worked out once per size. Sharp-bilinear needs no prescaled copy this way:
// the whole-number prescale only decides which neighbours blend and how much.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sdl/geometry.h"
#include "platform/sdl/window_settings.h"
#include "platform/vga.h"

namespace vz {

// Along one axis, for each output pixel: the source pixel, the next one it
// blends with, and that one's weight in 256ths (0: the first alone).
struct AxisTaps {
    std::vector<std::uint16_t> first;
    std::vector<std::uint16_t> second;
    std::vector<std::uint16_t> weight;
};

// Sharp-bilinear: a whole-number prescale of `source` pixels (nearest), then a
// linear filter from it to `out` pixels, as one table.
AxisTaps sharp_taps(int source, int out);
// Nearest neighbour: each output pixel's centre falls in the source pixel taken.
AxisTaps nearest_taps(int source, int out);

// `a` and `b` blended per byte, `w` of 256 parts of `b`: (a(256-w) + bw + 128) / 256.
constexpr std::uint32_t blend_pixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t low =
        (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t high =
        ((a >> 8 & 0x00FF00FFu) * v + (b >> 8 & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return low | high;
}

// 32-bit pixels with 8 bits a channel, in the window's own order.
using Colours = std::array<std::uint32_t, 256>;

class PictureScaler {
public:
    // The picture fills `size`; remade only when the size or mode changes.
    void configure(Size size, Scaling scaling);
    Size size() const { return size_; }
    // Writes size().h rows of size().w pixels, `pitch` bytes apart.
    void scale(const Surface& screen, const Colours& colours, std::uint8_t* out, int pitch);
    // Only the output rows that take a source row marked in `changed`; the
    // rows written, as runs [first, last), go to `runs`.
    void scale_changed(const Surface& screen, const Colours& colours, std::uint8_t* out, int pitch,
                       const std::array<bool, surface_height>& changed,
                       std::vector<std::pair<int, int>>& runs);

private:
    const std::uint32_t* source_row(const Surface& screen, const Colours& colours, int y);

    Size size_{};
    Scaling scaling_ = Scaling::sharp;
    AxisTaps columns_;
    AxisTaps rows_;
    std::vector<std::uint32_t> seams_;  // output columns whose weight is not 0
    // The two source rows scaled across last, and which they are.
    std::array<std::vector<std::uint32_t>, 2> cache_;
    std::array<int, 2> cached_{-1, -1};
    int oldest_ = 0;
    std::array<std::uint32_t, surface_width> indexed_{};
};

}  // namespace vz
