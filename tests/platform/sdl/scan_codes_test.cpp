// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/scan_codes.h"

#include <SDL_keyboard.h>

#include <gtest/gtest.h>

namespace vz {
namespace {

// Checks the mapping from SDL keys to PC scan codes, first with a table of known presses and
// releases and then with a sweep over all of SDL's codes for the property the table relies on. A
// release is the press's code with bit 7 set, so F12 goes from 0x58 to 0xD8. A key that a PC lacks
// yields no code.
TEST(ScanCodes, KeysGiveTheirSetOneCodes) {
    struct Case {
        SDL_Scancode key;
        bool pressed;
        std::optional<std::uint8_t> code;
    };
    // Extended keys are told by their second byte alone, so Home and keypad 7 both give 0x47.
    // SDL_NUM_SCANCODES lies one past the last code and must give nothing, not a read past a
    // table's end.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, true, 0x01},
        {SDL_SCANCODE_ESCAPE, false, 0x81},
        {SDL_SCANCODE_1, true, 0x02},
        {SDL_SCANCODE_0, true, 0x0B},
        {SDL_SCANCODE_Q, true, 0x10},
        {SDL_SCANCODE_A, true, 0x1E},
        {SDL_SCANCODE_A, false, 0x9E},
        {SDL_SCANCODE_Z, true, 0x2C},
        {SDL_SCANCODE_M, true, 0x32},
        {SDL_SCANCODE_RETURN, true, 0x1C},
        {SDL_SCANCODE_SPACE, true, 0x39},
        {SDL_SCANCODE_LSHIFT, true, 0x2A},
        {SDL_SCANCODE_RSHIFT, true, 0x36},
        {SDL_SCANCODE_LALT, true, 0x38},
        {SDL_SCANCODE_F1, true, 0x3B},
        {SDL_SCANCODE_F10, true, 0x44},
        {SDL_SCANCODE_F11, true, 0x57},
        {SDL_SCANCODE_F12, false, 0xD8},
        {SDL_SCANCODE_KP_7, true, 0x47},
        {SDL_SCANCODE_KP_PERIOD, true, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, true, 0x56},
        // Extended keys: the byte after E0h.
        {SDL_SCANCODE_KP_ENTER, true, 0x1C},
        {SDL_SCANCODE_RCTRL, true, 0x1D},
        {SDL_SCANCODE_RALT, false, 0xB8},
        {SDL_SCANCODE_KP_DIVIDE, true, 0x35},
        {SDL_SCANCODE_HOME, true, 0x47},
        {SDL_SCANCODE_UP, true, 0x48},
        {SDL_SCANCODE_UP, false, 0xC8},
        {SDL_SCANCODE_RIGHT, true, 0x4D},
        {SDL_SCANCODE_DELETE, true, 0x53},
        {SDL_SCANCODE_LGUI, true, 0x5B},
        {SDL_SCANCODE_APPLICATION, true, 0x5D},
        // Keys a PC keyboard does not have leave the latest code alone.
        {SDL_SCANCODE_F13, true, std::nullopt},
        {SDL_SCANCODE_UNKNOWN, true, std::nullopt},
        {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_event_code(c.key, c.pressed), c.code)
            << SDL_GetScancodeName(c.key) << (c.pressed ? " pressed" : " released");
}

TEST(ScanCodes, EveryMakeCodeLeavesBitSevenForTheRelease) {
    // Also visits numbers to which SDL gives no key; those without a code are passed over.
    for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
        const auto code = make_code(static_cast<SDL_Scancode>(key));
        if (code) {
            // A make code of 0x80 or more would already have the release bit set, and its press
            // and release would read the same.
            EXPECT_LT(*code, 0x80) << SDL_GetScancodeName(SDL_Scancode(key));
        }
    }
}

}  // namespace
}  // namespace vz
