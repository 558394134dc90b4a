// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vz::capture {

// Turns a surface of 8-bit palette indices into scaled pixels, either as 32-bit palette words
// copied unchanged or as separate luma and chroma planes. Both functions widen a source row once
// and copy the finished row for the vertical repeats. The planar one first converts the 256
// palette entries, so the work per pixel is table lookups and integer sums. The caller supplies
// buffers large enough for the scaled size, with strides in bytes.
void fill_bgr0(const Surface& screen, const std::array<std::uint32_t, 256>& palette, Scale scale,
               std::uint8_t* out, std::ptrdiff_t stride) {
    const std::size_t row_bytes = std::size_t(4) * surface_width * scale.x;
    for (int row = 0; row < surface_height; ++row) {
        std::uint8_t* first = out + std::ptrdiff_t(row) * scale.y * stride;
        auto* pixels = reinterpret_cast<std::uint32_t*>(first);
        const std::uint8_t* in = screen.data() + row * surface_width;
        for (int x = 0; x < surface_width; ++x)
            std::fill_n(pixels + x * scale.x, scale.x, palette[in[x]]);
        // Copies only the pixels, so any padding up to the stride is left untouched.
        for (int copy = 1; copy < scale.y; ++copy)
            std::memcpy(first + copy * stride, first, row_bytes);
    }
}

namespace {

// BT.709 with 8-bit limited range; chroma kept at 4 extra bits so that the
// mean of four is rounded once.
struct YuvEntry {
    std::uint8_t y;
    int cb16, cr16;
};

// Reads palette words as 0xRRGGBB. White gives y 235 and neutral chroma 128 * 16 = 2048; pure blue
// has luma 0.0722, giving y 32 and cb16 16 * (128 + 112) = 3840, the top of the range.
std::array<YuvEntry, 256> yuv_palette(const std::array<std::uint32_t, 256>& palette) {
    std::array<YuvEntry, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double r = ((palette[i] >> 16) & 0xFF) / 255.0;
        const double g = ((palette[i] >> 8) & 0xFF) / 255.0;
        const double b = (palette[i] & 0xFF) / 255.0;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        table[i].y = static_cast<std::uint8_t>(std::lround(16.0 + 219.0 * luma));
        table[i].cb16 = int(std::lround(16.0 * (128.0 + 224.0 * (b - luma) / 1.8556)));
        table[i].cr16 = int(std::lround(16.0 * (128.0 + 224.0 * (r - luma) / 1.5748)));
    }
    return table;
}

}  // namespace

void fill_yuv420(const Surface& screen, const std::array<std::uint32_t, 256>& palette, Scale scale,
                 const Yuv420Planes& out) {
    const std::array<YuvEntry, 256> table = yuv_palette(palette);
    const int width = surface_width * scale.x, height = surface_height * scale.y;
    const int chroma_width = width / 2;
    // The source columns under each chroma sample's left and right pixel.
    std::array<std::uint16_t, surface_width * Scale::max_factor / 2> left{}, right{};
    for (int cx = 0; cx < chroma_width; ++cx) {
        // At scale.x 3, chroma sample 1 covers output pixels 2 and 3, which come from source
        // columns 0 and 1.
        left[cx] = static_cast<std::uint16_t>(2 * cx / scale.x);
        right[cx] = static_cast<std::uint16_t>((2 * cx + 1) / scale.x);
    }

    for (int row = 0; row < surface_height; ++row) {
        std::uint8_t* luma = out.y + std::ptrdiff_t(row) * scale.y * out.y_stride;
        const std::uint8_t* in = screen.data() + row * surface_width;
        for (int x = 0; x < surface_width; ++x)
            std::fill_n(luma + x * scale.x, scale.x, table[in[x]].y);
        for (int copy = 1; copy < scale.y; ++copy)
            std::memcpy(luma + copy * out.y_stride, luma, std::size_t(width));
    }
    // Chroma rows that cover the same pair of source rows are the same.
    int previous_top = -1, previous_bottom = -1;
    std::array<int, surface_width> cb_pairs{}, cr_pairs{};
    for (int cy = 0; cy < height / 2; ++cy) {
        // At scale.y 5, chroma rows 0 and 1 lie wholly in source row 0, while row 2 covers output
        // rows 4 and 5 and so mixes source rows 0 and 1.
        const int top_row = 2 * cy / scale.y, bottom_row = (2 * cy + 1) / scale.y;
        std::uint8_t* cb = out.cb + std::ptrdiff_t(cy) * out.c_stride;
        std::uint8_t* cr = out.cr + std::ptrdiff_t(cy) * out.c_stride;
        // The starting values of -1 match no row, so chroma row 0 is always computed and the copy
        // never reads above the plane.
        if (top_row == previous_top && bottom_row == previous_bottom) {
            std::memcpy(cb, cb - out.c_stride, std::size_t(chroma_width));
            std::memcpy(cr, cr - out.c_stride, std::size_t(chroma_width));
            continue;
        }
        previous_top = top_row;
        previous_bottom = bottom_row;
        const std::uint8_t* top = screen.data() + top_row * surface_width;
        const std::uint8_t* bottom = screen.data() + bottom_row * surface_width;
        // Each source column's two rows summed once: at scales above 1 many
        // chroma samples share a column.
        for (int x = 0; x < surface_width; ++x) {
            cb_pairs[x] = table[top[x]].cb16 + table[bottom[x]].cb16;
            cr_pairs[x] = table[top[x]].cr16 + table[bottom[x]].cr16;
        }
        for (int cx = 0; cx < chroma_width; ++cx) {
            // Four values at 16 times scale sum to 64 times the mean, so adding 32 and shifting by
            // 6 rounds to nearest. Two blue and two grey pixels give 2 * 3840 + 2 * 2048 = 11776,
            // hence 184.
            cb[cx] =
                static_cast<std::uint8_t>((cb_pairs[left[cx]] + cb_pairs[right[cx]] + 32) >> 6);
            cr[cx] =
                static_cast<std::uint8_t>((cr_pairs[left[cx]] + cr_pairs[right[cx]] + 32) >> 6);
        }
    }
}

}  // namespace vz::capture
