// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/png_reader.h"

#include <cstdio>

namespace vz::test {

namespace {

// Plain data only in here: libpng's errors arrive by longjmp, past any destructor.
bool decode(std::FILE* file, DecodedPng* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; a libpng error in any later call comes back here with a nonzero
    // value. What was stored in out by then stays there, owned by the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    png_get_IHDR(png, info, &width, &height, &out->bit_depth, &out->color_type, nullptr, nullptr,
                 nullptr);
    out->width = width;
    out->height = height;
    png_colorp palette = nullptr;
    int entries = 0;
    // The palette belongs to info and goes when info is destroyed, so its entries are copied.
    // Without a PLTE chunk the vector stays empty.
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
        out->palette.assign(palette, palette + entries);
    png_uint_32 phys_x = 0, phys_y = 0;
    int unit = -1;
    if (png_get_pHYs(png, info, &phys_x, &phys_y, &unit) == 0) unit = -1;
    out->phys_x = phys_x;
    out->phys_y = phys_y;
    out->phys_unit = unit;
    // One channel of 8 bits means one byte a pixel, so a row fills exactly width bytes of pixels.
    // Other formats return false with the header fields filled in and no pixels.
    const bool readable = out->bit_depth == 8 && png_get_channels(png, info) == 1;
    if (readable) {
        out->pixels.resize(std::size_t(width) * height);
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, &out->pixels[y * width], nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return readable;
}

}  // namespace

DecodedPng read_png(const std::string& path) {
    DecodedPng picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return picture;
    picture.ok = decode(file, &picture);
    std::fclose(file);
    return picture;
}

}  // namespace vz::test
