/*
 * Converts a screen of palette indices into packed RGB or planar 4:2:0 pictures, enlarged by whole
 * factors. rgb_palette() first widens the DAC's components into one 32-bit value per colour, and
 * either fill function then looks pixels up in that table. The caller owns the output planes,
 * which must hold the scaled size at the given strides.
 */
#include "capture/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vz::capture {

std::array<std::uint32_t, 256> rgb_palette(const HeadlessPc::Dac& dac) {
    std::array<std::uint32_t, 256> palette{};
    // Each entry is 0x00RRGGBB, which lies in memory as B, G, R, 0 on a little-endian machine.
    for (int i = 0; i < 256; ++i)
        palette[i] = std::uint32_t(widen_component(dac[3 * i])) << 16 |
                     std::uint32_t(widen_component(dac[3 * i + 1])) << 8 |
                     std::uint32_t(widen_component(dac[3 * i + 2]));
    return palette;
}

void fill_bgr0(const Surface& screen, const std::array<std::uint32_t, 256>& palette, Scale scale,
               std::uint8_t* out, std::ptrdiff_t stride) {
    // Only the pixels are copied, not the stride, so padding at the end of a row is left alone.
    const std::size_t row_bytes = std::size_t(4) * surface_width * scale.x;
    for (int row = 0; row < surface_height; ++row) {
        // Each source row is widened once and then copied down: with scale.y at 3, source row 2
        // fills output row 6, and rows 7 and 8 are copies.
        std::uint8_t* first = out + std::ptrdiff_t(row) * scale.y * stride;
        auto* pixels = reinterpret_cast<std::uint32_t*>(first);
        const std::uint8_t* in = screen.data() + row * surface_width;
        for (int x = 0; x < surface_width; ++x) std::fill_n(pixels + x * scale.x, scale.x, palette[in[x]]);
        for (int copy = 1; copy < scale.y; ++copy) std::memcpy(first + copy * stride, first, row_bytes);
    }
}

namespace {

// BT.709 with 8-bit limited range; chroma kept at 4 extra bits so that the
// mean of four is rounded once.
struct YuvEntry {
    std::uint8_t y;
    int cb16, cr16;
};

std::array<YuvEntry, 256> yuv_palette(const std::array<std::uint32_t, 256>& palette) {
    std::array<YuvEntry, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double r = ((palette[i] >> 16) & 0xFF) / 255.0;
        const double g = ((palette[i] >> 8) & 0xFF) / 255.0;
        const double b = (palette[i] & 0xFF) / 255.0;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        table[i].y = static_cast<std::uint8_t>(std::lround(16.0 + 219.0 * luma));
        // 1.8556 is 2 * (1 - 0.0722), which brings the difference to -0.5..0.5. Pure blue gives
        // 0.5, so 16 * (128 + 112) = 3840, or 240 once divided by 16; greys give 2048, or 128.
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
    // The source column of every output column.
    std::array<std::uint16_t, surface_width * Scale::max_factor> column{};
    // Saves a division per pixel: with scale.x at 3 the columns 0 to 5 map to 0, 0, 0, 1, 1, 1.
    for (int x = 0; x < width; ++x) column[x] = static_cast<std::uint16_t>(x / scale.x);

    for (int y = 0; y < height; ++y) {
        std::uint8_t* luma = out.y + std::ptrdiff_t(y) * out.y_stride;
        // A repeated row equals the one above it. Row 0 is never a repeat, so there is always a
        // finished row to copy from.
        if (y % scale.y != 0) {
            std::memcpy(luma, luma - out.y_stride, std::size_t(width));
            continue;
        }
        const std::uint8_t* in = screen.data() + (y / scale.y) * surface_width;
        for (int x = 0; x < width; ++x) luma[x] = table[in[column[x]]].y;
    }
    for (int cy = 0; cy < height / 2; ++cy) {
        // Chroma is averaged over 2x2 output pixels, not source pixels, so a block can straddle
        // two source rows: with scale.y at 3, cy = 1 covers output rows 2 and 3, from source rows
        // 0 and 1.
        const std::uint8_t* top = screen.data() + (2 * cy / scale.y) * surface_width;
        const std::uint8_t* bottom = screen.data() + ((2 * cy + 1) / scale.y) * surface_width;
        std::uint8_t* cb = out.cb + std::ptrdiff_t(cy) * out.c_stride;
        std::uint8_t* cr = out.cr + std::ptrdiff_t(cy) * out.c_stride;
        for (int cx = 0; cx < width / 2; ++cx) {
            const int left = column[2 * cx], right = column[2 * cx + 1];
            const YuvEntry* quad[4] = {&table[top[left]], &table[top[right]], &table[bottom[left]],
                                       &table[bottom[right]]};
            int sum_b = 0, sum_r = 0;
            for (const YuvEntry* e : quad) {
                sum_b += e->cb16;
                sum_r += e->cr16;
            }
            // Four values at 16 times scale make 64, hence the shift by 6, and 32 rounds to
            // nearest. Four greys sum to 8192 and give 128; the largest sum, 15360, gives 240, so
            // the byte cannot overflow.
            cb[cx] = static_cast<std::uint8_t>((sum_b + 32) >> 6);
            cr[cx] = static_cast<std::uint8_t>((sum_r + 32) >> 6);
        }
    }
}

}  // namespace vz::capture
