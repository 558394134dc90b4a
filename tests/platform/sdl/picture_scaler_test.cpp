// SPDX-License-Identifier: GPL-3.0-or-later
// The one-pass scaler against the two steps it stands for: a whole-number
// nearest prescale, then a linear filter with exact weights.
#include "platform/sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/sdl/renderer_backend.h"

namespace vz {
namespace {

// Checks the scaler from its parts up to whole pictures. The per-axis taps, which name two source
// rows or columns and the second one's weight in 256ths, and the pixel blend are tested alone
// first. Then complete scaled pictures are compared with a floating-point reference for sharp
// scaling, and with directly computed source pixels for nearest and integer scaling. A last table
// checks how renderer names are sorted into software and hardware.
TEST(PictureScaler, TapsPerAxis) {
    struct Case {
        const char* name;
        AxisTaps taps;
        int at;
        int first;
        int second;
        int weight;
    };
    // Output row 3 has its centre at 3.5 * 600 / 720 - 0.5 = 2.417 in prescaled rows. Prescaled
    // rows 2 and 3 come from picture rows 0 and 1, and 0.417 * 256 rounds to 107. Row 1 falls at
    // 0.75, between two copies of row 0, so it needs no blend.
    const Case cases[] = {
        // 200 rows to 720: prescaled 3x to 600, then 1.2 output rows a prescaled row.
        {"a row's middle is that row alone", sharp_taps(200, 720), 1, 0, 0, 0},
        {"the seam between rows 0 and 1", sharp_taps(200, 720), 3, 0, 1, 107},
        {"inside row 1", sharp_taps(200, 720), 6, 1, 1, 0},
        {"the next seam", sharp_taps(200, 720), 7, 1, 2, 192},
        {"the last row alone", sharp_taps(200, 720), 719, 199, 199, 0},
        {"whole factors: no blend", sharp_taps(320, 960), 2, 0, 0, 0},
        {"whole factors: no blend at the seam", sharp_taps(320, 960), 3, 1, 1, 0},
        {"smaller than the picture: linear", sharp_taps(320, 160), 0, 0, 1, 128},
        {"nearest", nearest_taps(200, 720), 3, 0, 0, 0},
        {"nearest, the next row", nearest_taps(200, 720), 4, 1, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.taps.first[c.at], c.first) << c.name;
        EXPECT_EQ(c.taps.second[c.at], c.second) << c.name;
        EXPECT_EQ(c.taps.weight[c.at], c.weight) << c.name;
    }
    // These hold at any size, shrinking included: source rows never run backwards, a blend joins a
    // row only with itself or the next, and the weight stays below 256, since a full step belongs
    // to the next row.
    for (const int out : {100, 320, 333, 720, 1080, 2160}) {
        const AxisTaps taps = sharp_taps(200, out);
        ASSERT_EQ(taps.first.size(), std::size_t(out));
        for (int i = 1; i < out; ++i) {
            ASSERT_GE(taps.first[i], taps.first[i - 1]) << out << " rows, row " << i;
            ASSERT_LE(taps.second[i] - taps.first[i], 1) << out << " rows, row " << i;
            ASSERT_LE(taps.weight[i], 255) << out << " rows, row " << i;
        }
    }
}

TEST(PictureScaler, BlendsEachByteAndKeepsFlatColoursExact) {
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Both ends are included: weight 0 must return a whole and weight 256 must return b whole.
    for (std::uint32_t w = 0; w <= 256; ++w) {
        const std::uint32_t a = random(), b = random();
        const std::uint32_t got = blend_pixel(a, b, w);
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
            // The 128 rounds to the nearest value. For bytes 10 and 20 at weight 107 the sum is
            // 1490 + 2140 + 128 = 3758, which shifts down to 14. Working byte by byte also shows
            // any carry leaking into a neighbour.
            ASSERT_EQ(got >> shift & 0xFF, (ca * (256 - w) + cb * w + 128) >> 8)
                << "weight " << w << ", byte " << shift / 8;
        }
        ASSERT_EQ(blend_pixel(a, a, w), a) << "weight " << w;
    }
}

// The two steps done plainly, in double: the prescaled picture, then each
// output pixel from its four nearest prescaled ones.
std::vector<std::uint32_t> two_step_reference(const Surface& screen, const Colours& colours,
                                              Size out) {
    // The whole factor is rounded down but is at least 1, so an output smaller than the picture is
    // filtered straight from the picture itself.
    const int kx = std::max(1, out.w / surface_width), ky = std::max(1, out.h / surface_height);
    const int pw = kx * surface_width, ph = ky * surface_height;
    const auto prescaled = [&](int x, int y, int shift) {
        // The filter asks for x0 + 1 and y0 + 1 even at the last column and row; clamping repeats
        // the edge pixel there.
        x = std::clamp(x, 0, pw - 1);
        y = std::clamp(y, 0, ph - 1);
        return double(colours[screen[(y / ky) * surface_width + x / kx]] >> shift & 0xFF);
    };
    std::vector<std::uint32_t> picture(std::size_t(out.w) * out.h);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            // Pixel centres are mapped, hence the half added before scaling and taken off after.
            // The first pixels of an enlarged picture would land below 0, and the maximum holds
            // them on the edge.
            const double u = std::max(0.0, (x + 0.5) * pw / out.w - 0.5);
            const double v = std::max(0.0, (y + 0.5) * ph / out.h - 0.5);
            const int x0 = int(u), y0 = int(v);
            const double fx = u - x0, fy = v - y0;
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top =
                    prescaled(x0, y0, shift) * (1 - fx) + prescaled(x0 + 1, y0, shift) * fx;
                const double bottom =
                    prescaled(x0, y0 + 1, shift) * (1 - fx) + prescaled(x0 + 1, y0 + 1, shift) * fx;
                // Rounded once, after both directions are mixed. A mix of bytes stays within 0 to
                // 255, so it cannot spill into the next byte's place.
                pixel |= std::uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            picture[std::size_t(y) * out.w + x] = pixel;
        }
    return picture;
}

TEST(PictureScaler, SharpBilinearMatchesThePrescaleAndLinearFilterItFuses) {
    Surface screen{};
    std::mt19937 random(11);
    // Blocks of colour with sharp edges, as the show's pictures have.
    for (int y = 0; y < surface_height; ++y)
        for (int x = 0; x < surface_width; ++x)
            screen[y * surface_width + x] = std::uint8_t((x / 7 * 31 + y / 5 * 17) % 256);
    Colours colours;
    for (auto& c : colours) c = random() & 0x00FFFFFFu;

    // The sizes mix the cases: 800x600 blends columns but has exactly three output rows for each
    // picture row, while 400x300 and 333x250 have a factor of 1 and are plain linear filtering.
    const Size sizes[] = {{960, 720},  {800, 600}, {1440, 1080},
                          {1024, 768}, {400, 300}, {333, 250}};
    for (const Size size : sizes) {
        PictureScaler scaler;
        scaler.configure(size, Scaling::sharp);
        std::vector<std::uint32_t> got(std::size_t(size.w) * size.h);
        // The last argument is the length of an output row in bytes, four for each pixel.
        scaler.scale(screen, colours, reinterpret_cast<std::uint8_t*>(got.data()), size.w * 4);
        const auto want = two_step_reference(screen, colours, size);
        int worst = 0, where = -1;
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                // Compared byte by byte, since one step in a high byte would look like a huge
                // difference between whole pixels.
                const int d = std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF));
                if (d > worst) worst = d, where = int(i);
            }
        // Weights in 256ths and one rounding instead of exact weights: one step off at most.
        EXPECT_LE(worst, 1) << size.w << "x" << size.h << ": pixel (" << where % size.w << ", "
                            << where / size.w << ") got " << std::hex << got[where] << " want "
                            << want[where];
    }
}

TEST(PictureScaler, NearestAndIntegerTakeEveryPixelWhole) {
    Surface screen{};
    // Neighbours along a row differ by 7 modulo 251, so a source column that is off by one shows
    // up as a wrong colour.
    for (int i = 0; i < surface_bytes; ++i) screen[i] = std::uint8_t(i * 7 % 251);
    Colours colours;
    for (int i = 0; i < 256; ++i) colours[i] = std::uint32_t(i) * 0x00010307u;
    struct Case {
        Size size;
        Scaling scaling;
    };
    // The integer sizes are exact multiples of the picture, 5x6 and 3x3, so the picture fills the
    // output without bars and one formula serves both modes.
    const Case cases[] = {{{1600, 1200}, Scaling::integer},
                          {{960, 600}, Scaling::integer},
                          {{960, 720}, Scaling::nearest},
                          {{517, 301}, Scaling::nearest}};
    for (const Case& c : cases) {
        PictureScaler scaler;
        scaler.configure(c.size, c.scaling);
        std::vector<std::uint32_t> got(std::size_t(c.size.w) * c.size.h);
        scaler.scale(screen, colours, reinterpret_cast<std::uint8_t*>(got.data()), c.size.w * 4);
        int wrong = 0;
        for (int y = 0; y < c.size.h; ++y)
            for (int x = 0; x < c.size.w; ++x) {
                // The source pixel under the output pixel's centre, doubled to stay in whole
                // numbers. At 960 wide, x = 2 gives 1600 / 1920 = 0 and x = 3 gives 2240 / 1920 =
                // 1. The last x still falls inside the picture, as 2 * x + 1 is less than twice
                // the width.
                const int sx = (2 * x + 1) * surface_width / (2 * c.size.w);
                const int sy = (2 * y + 1) * surface_height / (2 * c.size.h);
                if (got[std::size_t(y) * c.size.w + x] != colours[screen[sy * surface_width + sx]])
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.size.w << "x" << c.size.h;
    }
}

TEST(Presenter, SoftwareGlIsKnownByItsName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    // LLVM appears in a hardware driver's name as well as in llvmpipe's, so that word alone must
    // not decide.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_software_gl(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace vz
