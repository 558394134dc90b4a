// SPDX-License-Identifier: GPL-3.0-or-later
// A frame as the video encoders take it: the indexed picture through the DAC
// into RGB or into Y'CbCr 4:2:0 (BT.709, limited range), scaled by whole
// factors, straight from the 8-bit indices so no full-size RGB copy is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/scale.h"
#include "platform/vga.h"

namespace vz::capture {

void fill_bgr0(const Surface& screen, const std::array<std::uint32_t, 256>& palette, Scale scale,
               std::uint8_t* out, std::ptrdiff_t stride);

struct Yuv420Planes {
    std::uint8_t* y;
    std::ptrdiff_t y_stride;
    std::uint8_t* cb;
    std::uint8_t* cr;
    std::ptrdiff_t c_stride;
};

// Each chroma sample is the mean of the 2×2 pixels it covers.
void fill_yuv420(const Surface& screen, const std::array<std::uint32_t, 256>& palette, Scale scale,
                 const Yuv420Planes& out);

}  // namespace vz::capture
