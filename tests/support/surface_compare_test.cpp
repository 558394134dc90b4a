// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison every surface test relies on: it must see a lone differing
// pixel, name the first one, and leave pictures that hold the surfaces exactly.
#include "support/surface_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "support/png_reader.h"

namespace vz::test {
namespace {

TEST(SurfaceCompare, NamesTheFirstDifferenceAndWritesThePictures) {
    auto expected = std::make_unique<Surface>();
    // Seven is odd, so every run of 256 offsets holds each value once, 255 included.
    for (int o = 0; o < surface_bytes; ++o) (*expected)[o] = std::uint8_t(o * 7);
    auto actual = std::make_unique<Surface>(*expected);
    // Checked before the edits below, so the failure later can come only from those two pixels.
    EXPECT_TRUE(SurfacesEqual("a", "e", *actual, *expected));

    (*actual)[1 * 320 + 5] = 9;  // (5, 1) held 325 * 7 % 256 = 227
    (*actual)[199 * 320 + 319] ^= 1;
    const ::testing::AssertionResult result = SurfacesEqual("a", "e", *actual, *expected);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("a differs from e: 2 pixels differ; first at (5, 1): got 9, want 227"),
              std::string::npos)
        << message;

    // The message is the only source of the numbered stem: it is cut out from the start of the
    // folder's path up to this ending.
    const std::string pictures = "-{ACTUAL,EXPECTED,DIFF}.png";
    const auto at = message.find(output_folder().string());
    ASSERT_NE(at, std::string::npos) << message;
    const std::string stem = message.substr(at, message.find(pictures) - at);
    const DecodedPng got = read_png(stem + "-ACTUAL.png"), want = read_png(stem + "-EXPECTED.png"),
                     diff = read_png(stem + "-DIFF.png");
    // Must stop here on a failed read, since std::equal over an empty picture would succeed
    // without comparing anything.
    ASSERT_TRUE(got.ok && want.ok && diff.ok) << stem;
    EXPECT_TRUE(std::equal(got.pixels.begin(), got.pixels.end(), actual->begin()));
    EXPECT_TRUE(std::equal(want.pixels.begin(), want.pixels.end(), expected->begin()));
    // The pattern also has 250 matching pixels of value 255, so a count of 2 shows that these were
    // not marked.
    int marked = 0;
    for (const std::uint8_t v : diff.pixels) marked += v == 255;
    EXPECT_EQ(marked, 2);
    // Reached only if no ASSERT above failed; otherwise the pictures stay for inspection.
    for (const char* kind : {"-ACTUAL.png", "-EXPECTED.png", "-DIFF.png"})
        std::filesystem::remove(stem + kind);
}

}  // namespace
}  // namespace vz::test
