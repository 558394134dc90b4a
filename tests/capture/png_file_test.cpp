// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/capture_error.h"
#include "capture_files.h"
#include "image/png_frame.h"
#include "support/png_reader.h"

namespace vz::capture {
namespace {

// Writes one made-up screen and palette as PNG files, reads them back with a separate decoder and
// compares size, palette, pixel shape and each pixel. The pattern and palette are fixed, so an
// expected value can be worked out from its position alone. Failures are judged by the exception's
// text and by an empty folder afterwards, including one where the file size limit cuts the image
// short. The last test covers the frame file names.
struct Picture {
    Surface screen{};
    Dac dac{};
    Picture() {
        // A step right adds 7 and a step down adds 3, modulo 256, so a picture shifted by one
        // pixel or one row does not match.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) screen[y * 320 + x] = std::uint8_t((x * 7 + y * 3) % 256);
        // Every 6-bit value, in an order that tells the three components apart.
        for (std::size_t j = 0; j < dac.size(); ++j) dac[j] = std::uint8_t(j * 5 % 64);
    }
};

using PngFrame = CaptureFiles;

TEST_F(PngFrame, WritesTheScreenScaledWithItsPaletteAndPixelShape) {
    struct Case {
        Scale scale;
        image::PixelDensity density;  // pixels per unit, x and y
    };
    // At 1x1 the density is 6 to 5, which shows 320 by 200 as 4:3. Scaling multiplies each side
    // and the ratio is reduced: 2x3 gives 12 to 15, so 4 to 5, and 5x6 gives 30 to 30, square
    // pixels.
    const Case cases[] = {
        {{1, 1}, {6, 5}},
        {{2, 3}, {4, 5}},
        {{5, 6}, {1, 1}},
        {{2, 1}, {12, 5}},
    };
    const Picture picture;
    for (const Case& c : cases) {
        // Each case reuses the name, so a later write has to replace the file from the one before.
        const std::string file = path(png_frame_name(1));
        write_png_frame(file, picture.screen, picture.dac, c.scale);
        ASSERT_EQ(files(), std::vector<std::string>{"frame-00001.png"});

        const test::DecodedPng png = test::read_png(file);
        ASSERT_TRUE(png.ok);
        const std::vector<std::uint8_t>& pixels = png.pixels;
        const std::string scale = std::to_string(c.scale.x) + "x" + std::to_string(c.scale.y);
        EXPECT_EQ(png.width, 320u * c.scale.x) << scale;
        EXPECT_EQ(png.height, 200u * c.scale.y) << scale;
        EXPECT_EQ(png.bit_depth, 8) << scale;
        EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE) << scale;
        ASSERT_EQ(png.palette.size(), 256u) << scale;
        for (int i = 0; i < 256; ++i) {
            const png_color entry = png.palette[i];
            EXPECT_EQ(entry.red, dac_to_8bit(picture.dac[3 * i])) << scale << ", entry " << i;
            EXPECT_EQ(entry.green, dac_to_8bit(picture.dac[3 * i + 1])) << scale << ", entry " << i;
            EXPECT_EQ(entry.blue, dac_to_8bit(picture.dac[3 * i + 2])) << scale << ", entry " << i;
        }
        // With no unit given, only the ratio of the two densities means anything.
        EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN) << scale;
        EXPECT_EQ((image::PixelDensity{png.phys_x, png.phys_y}), c.density) << scale;
        EXPECT_EQ(image::pixel_density(c.scale), c.density) << scale;

        int wrong = 0;
        // Integer division takes an output pixel back to its source: at 2x3, (5, 7) comes from (2,
        // 2), index 642. Mismatches are counted so that a bad image gives one failure, not
        // thousands.
        for (std::uint32_t y = 0; y < png.height; ++y)
            for (std::uint32_t x = 0; x < png.width; ++x)
                wrong += pixels[y * png.width + x] !=
                         picture.screen[y / c.scale.y * 320 + x / c.scale.x];
        EXPECT_EQ(wrong, 0) << scale << ": pixels unlike the screen's";
    }
}

TEST_F(PngFrame, FailuresThrowNamingTheFileAndLeaveNothing) {
    const Picture picture;
    const std::string missing = path("missing/frame.png");
    try {
        write_png_frame(missing, picture.screen, picture.dac, {});
        ADD_FAILURE() << "no folder, no error";
    } catch (const CaptureError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A scale of 17 or of 0 on either axis must be refused without leaving a file.
    EXPECT_THROW(write_png_frame(path("big.png"), picture.screen, picture.dac, {17, 1}),
                 CaptureError);
    EXPECT_THROW(write_png_frame(path("none.png"), picture.screen, picture.dac, {1, 0}),
                 CaptureError);
    EXPECT_TRUE(files().empty());

    // The disk fills up while the image is written.
    const std::string file = path("full.png");
    // The palette alone takes 768 of the 1000 bytes, so the limit is reached once image data
    // follows.
    const int result = with_file_size_limit(1000, [&] {
        try {
            write_png_frame(file, picture.screen, picture.dac, {2, 2});
            return 2;
        } catch (const CaptureError& e) {
            if (e.what() != "cannot write " + file + ": " + std::strerror(EFBIG)) {
                std::fprintf(stderr, "message: %s\n", e.what());
                return 3;
            }
        }
        return files().empty() ? 0 : 4;
    });
    EXPECT_EQ(result, 0) << "2 no failure seen, 3 wrong message, 4 a file left";
    EXPECT_TRUE(files().empty());
}

// Five digits is the least width, not a limit: 123456 keeps all six.
TEST(PngFrameName, CountsFromOneInFiveDigits) {
    EXPECT_EQ(png_frame_name(1), "frame-00001.png");
    EXPECT_EQ(png_frame_name(5580), "frame-05580.png");
    EXPECT_EQ(png_frame_name(123456), "frame-123456.png");
}

}  // namespace
}  // namespace vz::capture
