// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/key_codes.h"

#include <gtest/gtest.h>

namespace vz::web {
namespace {

// Checks the mapping from browser key names to PC scan codes. A name is looked up as its make
// code, and a key event turns that into the byte for a press or a release; names without a code
// must come back empty from both.
TEST(KeyCodes, PressesAndReleasesAsAPcKeyboardSendsThem) {
    struct Case {
        const char* code;
        int make;
    };
    // clang-format off
    const Case cases[] = {
        {"Escape", 0x01},     {"Digit1", 0x02},     {"Digit0", 0x0B},   {"Backspace", 0x0E},
        {"KeyQ", 0x10},       {"Enter", 0x1C},      {"KeyA", 0x1E},     {"ShiftLeft", 0x2A},
        {"KeyZ", 0x2C},       {"Slash", 0x35},      {"Space", 0x39},    {"F1", 0x3B},
        {"F10", 0x44},        {"F11", 0x57},        {"F12", 0x58},      {"Numpad7", 0x47},
        {"NumpadDecimal", 0x53}, {"IntlBackslash", 0x56},
        // Extended keys: the byte after E0h.
        {"NumpadEnter", 0x1C}, {"ControlRight", 0x1D}, {"AltRight", 0x38}, {"ArrowUp", 0x48},
        {"ArrowLeft", 0x4B},  {"ArrowRight", 0x4D}, {"ArrowDown", 0x50}, {"Delete", 0x53},
        {"MetaLeft", 0x5B},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(make_code(c.code), c.make);
        // The results are optionals, so a name missing from the table compares unequal and fails
        // here instead of throwing.
        EXPECT_EQ(key_event_code(c.code, true), c.make);
        // A release is the make code with the top bit set: Escape's 0x01 becomes 0x81.
        EXPECT_EQ(key_event_code(c.code, false), c.make | 0x80);
    }
}

TEST(KeyCodes, KeysAPcKeyboardDoesNotHaveGiveNothing) {
    // The match is exact, so a different case or a trailing space is enough to miss.
    for (const char* code : {"", "Fn", "F13", "Unidentified", "escape", "Escape "}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(make_code(code).has_value());
        EXPECT_FALSE(key_event_code(code, true).has_value());
        EXPECT_FALSE(key_event_code(code, false).has_value());
    }
}

}  // namespace
}  // namespace vz::web
