// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sequence_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vz::test {
namespace {

// What a failing comparison says: one message with the lengths where they
// differ, the first differing index with both values, and how many differ.
TEST(SequenceCompare, SaysWhereAndHowManyInOneMessage) {
    using Writes = std::vector<RegisterWrite>;
    // An empty message doubles as the expected verdict, so one field says both whether the
    // sequences match and what is reported.
    struct Case {
        const char* what;
        Writes actual, expected;
        std::string message;  // empty: equal
    };
    // Lengths and values are judged apart. In "one short" the single shared element matches, so
    // only the lengths are given; in "longer and different" the overlap is one element, hence "1
    // of the first 1".
    const Case cases[] = {
        {"equal", {{0x20, 1}, {0xB0, 0x25}}, {{0x20, 1}, {0xB0, 0x25}}, ""},
        {"two differ",
         {{0x20, 1}, {0x21, 7}, {0x22, 9}},
         {{0x20, 1}, {0x21, 2}, {0x22, 3}},
         "got differs from want: 2 of the first 3 differ; first at index 1: got reg 0x21 = 0x07, "
         "want reg 0x21 = 0x02"},
        {"one short",
         {{0x20, 1}},
         {{0x20, 1}, {0xB0, 0x25}},
         "got differs from want: 1 elements, want 2; equal up to the shorter's end"},
        {"longer and different",
         {{0x20, 0}, {0xB0, 0x25}},
         {{0x20, 1}},
         "got differs from want: 2 elements, want 1; 1 of the first 1 differ; first at index 0: "
         "got reg 0x20 = 0x00, want reg 0x20 = 0x01"},
    };
    for (const Case& c : cases) {
        const ::testing::AssertionResult result =
            SequencesEqual("got", "want", c.actual, c.expected);
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, with the case's
        // name to tell them apart.
        EXPECT_EQ(bool(result), c.message.empty()) << c.what;
        // A result wrongly reported as equal has already failed the check above, so its text is
        // not compared as well.
        if (!result) {
            EXPECT_EQ(std::string(result.message()), c.message) << c.what;
        }
    }
}

TEST(SequenceCompare, ShowsOtherElementsThroughTheirPrinters) {
    // Only the sign of one coordinate differs, at index 1, so the message must show whole points.
    const std::vector<Point3> got{{1, 2, 3}, {4, 5, 6}}, want{{1, 2, 3}, {4, -5, 6}};
    EXPECT_EQ(std::string(SequencesEqual("got", "want", got, want).message()),
              "got differs from want: 1 of the first 2 differ; first at index 1: got (4, 5, 6), "
              "want (4, -5, 6)");
}

}  // namespace
}  // namespace vz::test
