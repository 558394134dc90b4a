// One frame of the show as a PNG image: the screen's palette indices with the
// DAC's colours, each pixel repeated by an integer scale, and the pixel shape
// recorded so that a viewer that honours it shows the picture at 4:3.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/scale.h"
#include "platform/headless.h"
#include "platform/vga.h"

namespace vz::capture {

// A 320×200 pixel on a 4:3 screen is 5 wide to 6 high; scaled by (x, y) it is
// 5·y wide to 6·x high. As PNG's pixels per unit (unit unknown), reduced.
struct PixelDensity {
    std::uint32_t x;
    std::uint32_t y;
    bool operator==(const PixelDensity&) const = default;
};
PixelDensity pixel_density(Scale scale);

// An indexed 8-bit PNG with all 256 palette entries (6-bit components
// widened to 8), as the bytes of its file. Throws CaptureError for a scale out
// of range or no memory.
std::vector<std::uint8_t> encode_png_frame(const Surface& screen, const Dac& dac, Scale scale);

// Writes `bytes` as the file `path` through a temporary file renamed into
// place. Throws CaptureError naming the file and the cause on failure,
// leaving no file.
void write_file_bytes(const std::string& path, std::span<const std::uint8_t> bytes);

// Encodes and writes one frame, as the two above.
void write_png_frame(const std::string& path, const Surface& screen, const Dac& dac,
                     Scale scale);

// The file name of frame n (from 1): "frame-00001.png".
std::string png_frame_name(std::uint32_t n);

}  // namespace vz::capture
