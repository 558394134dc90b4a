// SPDX-License-Identifier: GPL-3.0-or-later
// What a reader sees in a PNG file, decoded with libpng's own reader.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vz::test {

struct DecodedPng {
    bool ok = false;  // false: missing, unreadable, or not 8 bits per sample
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, color_type = 0;
    std::vector<png_color> palette;
    std::uint32_t phys_x = 0, phys_y = 0;
    int phys_unit = -1;                // -1: no pHYs chunk
    std::vector<std::uint8_t> pixels;  // rows of width samples, for palette or grey images
};

DecodedPng read_png(const std::string& path);

}  // namespace vz::test
