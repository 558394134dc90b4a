// SPDX-License-Identifier: GPL-3.0-or-later
// One frame of the show as a PNG image: the screen's palette indices with the
// DAC's colours, each pixel repeated by an integer scale, and the pixel shape
// recorded so that a viewer that honours it shows the picture at 4:3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/scale.h"
#include "platform/vga.h"

namespace vz::image {

// A 320×200 pixel on a 4:3 screen is 5 wide to 6 high; scaled by (x, y) it is
// 5·y wide to 6·x high. As PNG's pixels per unit (unit unknown), reduced.
struct PixelDensity {
    std::uint32_t x;
    std::uint32_t y;
    bool operator==(const PixelDensity&) const = default;
};
PixelDensity pixel_density(Scale scale);

// Memory for libpng and zlib while one image is encoded, kept for the next: a
// block handed out in turn and taken back whole after the image, so a capture
// of thousands of frames does not pass the same few hundred kB to the system
// and back for each one (freeing them costs every thread a TLB flush).
class PngScratch {
public:
    PngScratch() = default;
    PngScratch(const PngScratch&) = delete;
    PngScratch& operator=(const PngScratch&) = delete;
    ~PngScratch();
    // nullptr when there is no memory.
    void* take(std::size_t bytes) noexcept;
    // After an image: everything taken is free again, and the block grows to
    // hold what the image took.
    void clear();

private:
    std::unique_ptr<std::max_align_t[]> block_;
    std::size_t capacity_ = 0;  // bytes
    std::size_t used_ = 0;
    std::size_t wanted_ = 0;      // taken since clear(), in all
    std::vector<void*> spilled_;  // taken beyond the block
};

// An indexed 8-bit PNG with all 256 palette entries (6-bit components
// widened to 8), as the bytes of its file. Throws ImageError for a scale out
// of range or no memory.
std::vector<std::uint8_t> encode_png_frame(const Surface& screen, const Dac& dac, Scale scale);
std::vector<std::uint8_t> encode_png_frame(const Surface& screen, const Dac& dac, Scale scale,
                                           PngScratch& scratch);

}  // namespace vz::image
