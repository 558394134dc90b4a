// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the application icon from one frame of the show: plays it on the
// headless PC up to that frame, takes a region that is square on a 4:3 monitor
// (6 columns to every 5 rows) and writes it as square RGB PNGs of the sizes asked
// for, each pixel the area-weighted mean of the screen pixels it covers.
//
//   vz_icon [--pixels] FRAME X Y WIDTH HEIGHT OUTPUT_PREFIX SIZE...
//
// writes OUTPUT_PREFIX-SIZE.png for each SIZE. With --pixels each icon pixel is
// instead the screen pixel under its centre, as the page draws the show when
// it enlarges it, in an indexed PNG of the palette entries the region uses: an
// enlarged icon that way is a fraction of the size of its blended RGB form.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"

namespace {

struct Region {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<int> parse_int(const char* text, int low, int high) {
    int value = 0;
    const std::string s(text);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || ptr != s.data() + s.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Reduces the region to size × size. Output column o covers source columns
// [o·W/size, (o+1)·W/size); with both sides scaled by size and W the overlaps are
// whole numbers, so the mean is exact integer arithmetic, rounded half up.
std::vector<std::uint8_t> reduce(const vz::Surface& screen, const vz::HeadlessPc::Dac& dac,
                                 const Region& r, int size) {
    std::vector<std::uint8_t> rgb(std::size_t(size) * std::size_t(size) * 3);
    auto overlap = [size](int source, int out, int extent) {
        // Source pixel `source` spans [source·size, (source+1)·size), output
        // pixel `out` spans [out·extent, (out+1)·extent), in common units.
        const long lo = std::max(long(source) * size, long(out) * extent);
        const long hi = std::min(long(source + 1) * size, long(out + 1) * extent);
        return hi > lo ? hi - lo : 0L;
    };
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            long sum[3] = {0, 0, 0};
            const int sy0 = oy * r.height / size, sy1 = ((oy + 1) * r.height + size - 1) / size;
            const int sx0 = ox * r.width / size, sx1 = ((ox + 1) * r.width + size - 1) / size;
            for (int sy = sy0; sy < sy1; ++sy) {
                const long wy = overlap(sy, oy, r.height);
                for (int sx = sx0; sx < sx1; ++sx) {
                    const long w = wy * overlap(sx, ox, r.width);
                    const std::uint8_t index =
                        screen[std::size_t((r.y + sy) * vz::surface_width + r.x + sx)];
                    for (int c = 0; c < 3; ++c) sum[c] += w * vz::dac_to_8bit(dac[3 * index + c]);
                }
            }
            const long total = long(r.width) * r.height;  // the weights add up to W·H
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t(oy) * size + ox) * 3 + c] =
                    std::uint8_t((sum[c] + total / 2) / total);
        }
    }
    return rgb;
}

// An indexed picture: one byte a pixel and the palette they index.
struct Indexed {
    std::vector<std::uint8_t> pixels;
    std::vector<png_color> palette;
};

// The region enlarged (or reduced) to size × size, each pixel the screen pixel
// at its centre, with only the palette entries that occur, in the palette's
// order.
Indexed sample(const vz::Surface& screen, const vz::HeadlessPc::Dac& dac, const Region& r,
               int size) {
    std::vector<std::uint8_t> index(std::size_t(size) * std::size_t(size));
    bool used[256] = {};
    for (int oy = 0; oy < size; ++oy) {
        const int sy = (2 * oy + 1) * r.height / (2 * size);
        for (int ox = 0; ox < size; ++ox) {
            const int sx = (2 * ox + 1) * r.width / (2 * size);
            const std::uint8_t i = screen[std::size_t((r.y + sy) * vz::surface_width + r.x + sx)];
            index[std::size_t(oy) * size + ox] = i;
            used[i] = true;
        }
    }
    Indexed out;
    std::uint8_t entry[256] = {};
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        entry[i] = std::uint8_t(out.palette.size());
        out.palette.push_back({vz::dac_to_8bit(dac[3 * i]), vz::dac_to_8bit(dac[3 * i + 1]),
                               vz::dac_to_8bit(dac[3 * i + 2])});
    }
    out.pixels.reserve(index.size());
    for (const std::uint8_t i : index) out.pixels.push_back(entry[i]);
    return out;
}

// RGB when `palette` is empty, else indexed by it.
bool write_png(const std::string& path, const std::vector<std::uint8_t>& pixels,
               const std::vector<png_color>& palette, int size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    const bool indexed = !palette.empty();
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(size) * (indexed ? 1 : 3);
    for (int y = 0; y < size; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + std::size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool pixels = argc > 1 && std::string(argv[1]) == "--pixels";
    if (pixels) {
        --argc;
        ++argv;
    }
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: vz_icon [--pixels] FRAME X Y WIDTH HEIGHT OUTPUT_PREFIX SIZE...\n");
        return 2;
    }
    const auto frame = parse_int(argv[1], 1, 5580);
    const auto x = parse_int(argv[2], 0, 319), y = parse_int(argv[3], 0, 199);
    const auto width = parse_int(argv[4], 1, 320), height = parse_int(argv[5], 1, 200);
    if (!frame || !x || !y || !width || !height || *x + *width > vz::surface_width ||
        *y + *height > vz::surface_height) {
        std::fprintf(stderr, "vz_icon: the frame or the region is off the show\n");
        return 2;
    }
    const Region region{*x, *y, *width, *height};

    // Esc at the next frame ends the show as soon as the picture is taken.
    vz::HeadlessPc pc({{std::uint32_t(*frame + 1), 0x01}});
    std::optional<std::pair<vz::Surface, vz::HeadlessPc::Dac>> taken;
    pc.set_observer(
        [&](std::uint32_t n, const vz::Surface& screen, const vz::HeadlessPc::Dac& dac) {
            if (n == std::uint32_t(*frame)) taken.emplace(screen, dac);
        });
    auto show = std::make_unique<vz::Show>(pc);
    vz::demo_main(*show);
    if (!taken) {
        std::fprintf(stderr, "vz_icon: the show ended before frame %d\n", *frame);
        return 1;
    }

    for (int i = 7; i < argc; ++i) {
        const auto size = parse_int(argv[i], 1, 1024);
        if (!size) {
            std::fprintf(stderr, "vz_icon: '%s' is not a size\n", argv[i]);
            return 2;
        }
        const std::string path = std::string(argv[6]) + "-" + argv[i] + ".png";
        const bool written =
            pixels ? [&] {
                const Indexed icon = sample(taken->first, taken->second, region, *size);
                return write_png(path, icon.pixels, icon.palette, *size);
            }()
                   : write_png(path, reduce(taken->first, taken->second, region, *size), {}, *size);
        if (!written) {
            std::fprintf(stderr, "vz_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
