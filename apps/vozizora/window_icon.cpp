// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_icon.h"

#include <png.h>

#include <cstddef>

// Decodes the PNG built into the program to RGBA pixels for the window, giving nothing when libpng
// cannot read it or it is not square.
extern const unsigned char window_icon_png[];
extern const std::size_t window_icon_png_size;

namespace vz::window {

std::optional<Icon> window_icon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, window_icon_png, window_icon_png_size) == 0)
        return std::nullopt;
    if (image.width != image.height) {
        // Leaving between begin and finish needs this free; libpng releases the image itself when
        // either call fails or finish succeeds.
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Icon icon;
    icon.size = int(image.width);
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0)
        return std::nullopt;
    return icon;
}

}  // namespace vz::window
