// SPDX-License-Identifier: GPL-3.0-or-later
// Comparisons of long sequences (register-write logs, frame-hash lists, sample
// buffers) that say where they fail: the lengths if they differ, the first
// index at which they differ with the value there and the one wanted, and how
// many indices differ, as one failure rather than one per element.
//   EXPECT_SEQUENCE_EQ(pc.register_writes(), expected);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/pc_rules.h"
#include "support/printers.h"

namespace vz::test {

// One element as a failure shows it: a register write as "reg 0xB0 = 0x25".
// RegisterWrite is a std::pair, whose printer lies out of reach of ours.
inline std::string shown(const RegisterWrite& write) {
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0') << "reg 0x" << std::setw(2)
        << +write.first << " = 0x" << std::setw(2) << +write.second;
    return out.str();
}
template <typename T>
std::string shown(const T& value) {
    return ::testing::PrintToString(value);
}

template <typename Actual, typename Expected>
::testing::AssertionResult SequencesEqual(const char* actual_text, const char* expected_text,
                                          const Actual& actual, const Expected& expected) {
    const std::size_t n = std::min<std::size_t>(std::size(actual), std::size(expected));
    std::size_t differing = 0, first = n;
    auto a = std::begin(actual);
    auto e = std::begin(expected);
    for (std::size_t i = 0; i < n; ++i, ++a, ++e) {
        if (*a == *e) continue;
        if (differing++ == 0) first = i;
    }
    const bool same_size = std::size(actual) == std::size(expected);
    if (differing == 0 && same_size) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << actual_text << " differs from " << expected_text << ":";
    if (!same_size)
        failure << " " << std::size(actual) << " elements, want " << std::size(expected) << ";";
    if (differing == 0) {
        failure << " equal up to the shorter's end";
        return failure;
    }
    failure << " " << differing << " of the first " << n << " differ; first at index " << first
            << ": got " << shown(*std::next(std::begin(actual), first)) << ", want "
            << shown(*std::next(std::begin(expected), first));
    return failure;
}

}  // namespace vz::test

#define EXPECT_SEQUENCE_EQ(actual, expected) \
    EXPECT_PRED_FORMAT2(::vz::test::SequencesEqual, actual, expected)
#define ASSERT_SEQUENCE_EQ(actual, expected) \
    ASSERT_PRED_FORMAT2(::vz::test::SequencesEqual, actual, expected)
