// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/surface_compare.h"

#include <xxhash.h>

#include <cstdio>
#include <memory>

#include "capture/png_file.h"

namespace vz::test {

namespace {

// Palette index i as the grey level i: the pictures keep the indices exact
// and show them in order of value.
HeadlessPc::Dac grey_ramp() {
    // DAC components have six bits, so a level is the index divided by four: indices 200 to 203
    // all show as grey 50, though the stored pixels still tell them apart.
    HeadlessPc::Dac dac{};
    for (int i = 0; i < 256; ++i)
        dac[3 * i] = dac[3 * i + 1] = dac[3 * i + 2] = std::uint8_t(i >> 2);
    return dac;
}

// Names the pictures after the running test and a count, as a test may fail
// more than one comparison.
std::string picture_stem() {
    // The count runs through the whole process and does not restart with each test.
    static int failures = 0;
    // Null when no test is running, which the fallback name below covers.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    // Parameterised tests have slashes in their names, which would otherwise be taken as folders
    // in the path.
    for (char& c : stem)
        if (c == '/') c = '_';
    return stem + "-" + std::to_string(++failures);
}

// Writes the three pictures, returning where they went, or why they did not.
std::string write_pictures(const Surface& actual, const Surface& expected,
                           const HeadlessPc::Dac& dac) {
    // Taken once, because each call advances the count and the three pictures must share a stem.
    const std::string stem = picture_stem();
    // In the difference, equal pixels keep the expected picture at a quarter of
    // its brightness and differing ones are full red.
    auto diff = std::make_unique<Surface>();
    HeadlessPc::Dac diff_dac{};
    // Stops at 254, since index 255 is kept for the marker. A full component of 63 becomes 15.
    for (int i = 0; i < 255; ++i)
        for (int c = 0; c < 3; ++c) diff_dac[3 * i + c] = std::uint8_t(dac[3 * i + c] >> 2);
    diff_dac[3 * 255] = 63;
    diff_dac[3 * 255 + 1] = diff_dac[3 * 255 + 2] = 0;
    // An equal pixel of 255 is stored as 254, so that 255 in this picture always means a
    // difference.
    for (int o = 0; o < surface_bytes; ++o)
        (*diff)[o] =
            actual[o] == expected[o] ? std::uint8_t(expected[o] == 255 ? 254 : expected[o]) : 255;
    // A failed write becomes part of the message, so the comparison's own result still reaches the
    // test.
    try {
        write_output_picture(stem + "-ACTUAL", actual, dac);
        write_output_picture(stem + "-EXPECTED", expected, dac);
        write_output_picture(stem + "-DIFF", *diff, diff_dac);
    } catch (const std::exception& e) {
        return std::string("(pictures not written: ") + e.what() + ")";
    }
    // The braces are literal text standing for three file names; surface_compare_test.cpp searches
    // for this ending to recover the stem.
    return "pictures: " + (output_folder() / (stem + "-{ACTUAL,EXPECTED,DIFF}.png")).string();
}

::testing::AssertionResult compare(const char* actual_text, const char* expected_text,
                                   const Surface& actual, const Surface& expected,
                                   const HeadlessPc::Dac& dac) {
    const SurfaceDifference d = compare_surfaces(actual, expected);
    // Equal surfaces return before any picture is written or the failure count moves.
    if (d.count == 0) return ::testing::AssertionSuccess();
    // Offset 325, for example, is x = 5, y = 1.
    const int x = d.first % surface_width, y = d.first / surface_width;
    // The casts to int make the pixels print as numbers, as a std::uint8_t would stream as a
    // character.
    return ::testing::AssertionFailure()
           << actual_text << " differs from " << expected_text << ": " << d.count
           << " pixels differ; first at (" << x << ", " << y << "): got " << int(actual[d.first])
           << ", want " << int(expected[d.first]) << "\n"
           << write_pictures(actual, expected, dac);
}

}  // namespace

// Scans to the end even after a difference, because the total is reported too. Equal surfaces give
// a count of 0 and leave first at -1.
SurfaceDifference compare_surfaces(const Surface& actual, const Surface& expected) {
    SurfaceDifference d;
    for (int o = 0; o < surface_bytes; ++o) {
        if (actual[o] == expected[o]) continue;
        // The old count is tested, so only the first differing offset is stored.
        if (d.count++ == 0) d.first = o;
    }
    return d;
}

// An existing folder is left as it is, so this can be called for every picture.
std::filesystem::path output_folder() {
    const std::filesystem::path folder = VOZIZORA_TEST_OUTPUT;
    std::filesystem::create_directories(folder);
    return folder;
}

::testing::AssertionResult SurfacesEqual(const char* actual_text, const char* expected_text,
                                         const Surface& actual, const Surface& expected) {
    return compare(actual_text, expected_text, actual, expected, grey_ramp());
}

::testing::AssertionResult ShownSurfacesEqual(const char* actual_text, const char* expected_text,
                                              const char* /*dac_text*/, const Surface& actual,
                                              const Surface& expected, const HeadlessPc::Dac& dac) {
    // The text of the DAC argument goes unused, but a three-argument predicate formatter is passed
    // one text for each value.
    return compare(actual_text, expected_text, actual, expected, dac);
}

std::filesystem::path write_output_picture(const std::string& name, const Surface& screen,
                                           const HeadlessPc::Dac& dac) {
    const std::filesystem::path path = output_folder() / (name + ".png");
    capture::write_png_frame(path.string(), screen, dac, {});
    return path;
}

// Screen and palette are hashed apart, so a mismatch shows which of them changed. The seed of 0 is
// part of the result: another seed would give different hashes for the same frame.
FrameHashes hash_frame(const Surface& screen, const HeadlessPc::Dac& dac) {
    return {XXH64(screen.data(), screen.size(), 0), XXH64(dac.data(), dac.size(), 0)};
}

// Sixteen digits and the terminator fill the buffer exactly. Leading zeros are kept, so 255 gives
// 00000000000000ff.
std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::ostream& operator<<(std::ostream& out, const FrameHashes& hashes) {
    return out << hex(hashes.screen) << " " << hex(hashes.dac);
}

}  // namespace vz::test
