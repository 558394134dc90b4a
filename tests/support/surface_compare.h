// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-surface comparisons that say where they fail: how many pixels differ,
// the first of them with its value and the one wanted, and, written into the
// test output folder, the two pictures and a third marking the differences
// (<test>-<n>-ACTUAL.png, -EXPECTED.png, -DIFF.png).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/headless.h"
#include "platform/vga.h"

namespace vz::test {

// The first pixel at which two surfaces differ, or none.
struct SurfaceDifference {
    int count = 0;
    int first = -1;  // offset y*320+x
};
SurfaceDifference compare_surfaces(const Surface& actual, const Surface& expected);

// The folder failing tests leave their pictures in; made on first use.
std::filesystem::path output_folder();

// For EXPECT_PRED_FORMAT2: compares `actual` with `expected`, and on a
// difference writes the pictures (indices as grey levels) and describes it.
::testing::AssertionResult SurfacesEqual(const char* actual_text, const char* expected_text,
                                         const Surface& actual, const Surface& expected);

// The same for a frame the show displays: the pictures in the DAC's colours.
::testing::AssertionResult ShownSurfacesEqual(const char* actual_text, const char* expected_text,
                                              const char* dac_text, const Surface& actual,
                                              const Surface& expected, const HeadlessPc::Dac& dac);

// Writes `screen` in the colours of `dac` as <name>.png into the output folder.
std::filesystem::path write_output_picture(const std::string& name, const Surface& screen,
                                           const HeadlessPc::Dac& dac);

// A frame's screen and DAC hashes (XXH64, as the recorder writes them), printed in hex.
struct FrameHashes {
    std::uint64_t screen = 0, dac = 0;
    bool operator==(const FrameHashes&) const = default;
};
FrameHashes hash_frame(const Surface& screen, const HeadlessPc::Dac& dac);
std::ostream& operator<<(std::ostream& out, const FrameHashes& hashes);
std::string hex(std::uint64_t value);

}  // namespace vz::test

#define EXPECT_SURFACE_EQ(actual, expected) \
    EXPECT_PRED_FORMAT2(::vz::test::SurfacesEqual, actual, expected)
#define ASSERT_SURFACE_EQ(actual, expected) \
    ASSERT_PRED_FORMAT2(::vz::test::SurfacesEqual, actual, expected)
