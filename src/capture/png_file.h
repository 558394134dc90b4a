// SPDX-License-Identifier: GPL-3.0-or-later
// Frames as PNG files, as the recorder names and writes them.
#pragma once

#include <cstdint>
#include <string>

#include "capture/scale.h"
#include "platform/vga.h"

namespace vz::capture {

// Encodes one frame and writes it as the file `path`, replaced only when
// complete. Throws CaptureError naming the file and the cause on failure,
// leaving no file.
void write_png_frame(const std::string& path, const Surface& screen, const Dac& dac, Scale scale);

// The file name of frame n (from 1): "frame-00001.png".
std::string png_frame_name(std::uint32_t n);

}  // namespace vz::capture
