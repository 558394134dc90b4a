// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/png_file.h"

#include <cstdio>
#include <vector>

#include "capture/capture_error.h"
#include "files/output_file.h"
#include "files/shown_name.h"
#include "image/image_error.h"
#include "image/png_frame.h"

namespace vz::capture {

// Builds the whole PNG in memory before the output is touched, so an encoding failure, turned into
// CaptureError here, creates no file. Errors from files::write_file pass through unchanged.
void write_png_frame(const std::string& path, const Surface& screen, const Dac& dac, Scale scale) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = image::encode_png_frame(screen, dac, scale);
    } catch (const image::ImageError& e) {
        throw CaptureError("cannot write " + files::shown_name(path) + ": " + e.what());
    }
    files::write_file(path, bytes);
}

std::string png_frame_name(std::uint32_t n) {
    char name[32];
    // Five digits are a minimum: 42 gives frame-00042.png, 100000 keeps all six.
    std::snprintf(name, sizeof name, "frame-%05u.png", unsigned(n));
    return name;
}

}  // namespace vz::capture
