// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/key_codes.h"

#include <utility>

namespace vz::web {

namespace {

// clang-format off
constexpr std::pair<std::string_view, std::uint8_t> set1_codes[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05},
    {"Digit5", 0x06}, {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09},
    {"Digit9", 0x0A}, {"Digit0", 0x0B}, {"Minus", 0x0C}, {"Equal", 0x0D},
    {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C},
    {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"ShiftRight", 0x36}, {"NumpadMultiply", 0x37}, {"AltLeft", 0x38}, {"Space", 0x39},
    {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", 0x45}, {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51}, {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56}, {"F11", 0x57}, {"F12", 0x58}, {"NumpadEqual", 0x59},
    {"KanaMode", 0x70}, {"IntlRo", 0x73}, {"Convert", 0x79}, {"NonConvert", 0x7B},
    {"IntlYen", 0x7D},
    // Pause sends E1h 1Dh 45h on the press and the same with bit 7 set after it.
    {"Pause", 0x45},
    // E0h-prefixed keys.
    {"MediaTrackPrevious", 0x10}, {"MediaTrackNext", 0x19},
    {"NumpadEnter", 0x1C}, {"ControlRight", 0x1D},
    {"AudioVolumeMute", 0x20}, {"LaunchApp2", 0x21},
    {"MediaPlayPause", 0x22}, {"MediaStop", 0x24},
    {"AudioVolumeDown", 0x2E}, {"AudioVolumeUp", 0x30},
    {"BrowserHome", 0x32}, {"NumpadDivide", 0x35},
    {"PrintScreen", 0x37}, {"AltRight", 0x38},
    {"Home", 0x47}, {"ArrowUp", 0x48}, {"PageUp", 0x49},
    {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D}, {"End", 0x4F},
    {"ArrowDown", 0x50}, {"PageDown", 0x51},
    {"Insert", 0x52}, {"Delete", 0x53},
    {"MetaLeft", 0x5B}, {"MetaRight", 0x5C},
    {"ContextMenu", 0x5D}, {"Power", 0x5E},
    {"Sleep", 0x5F}, {"BrowserSearch", 0x65},
    {"BrowserFavorites", 0x66}, {"BrowserRefresh", 0x67},
    {"BrowserStop", 0x68}, {"BrowserForward", 0x69},
    {"BrowserBack", 0x6A}, {"LaunchApp1", 0x6B},
    {"LaunchMail", 0x6C}, {"MediaSelect", 0x6D},
};
// clang-format on

}  // namespace

// Names must match exactly, including case. The result leaves out any E0h prefix, so it cannot be
// turned back into a key: Enter and NumpadEnter both give 0x1C, and NumLock and Pause both give
// 0x45.
std::optional<std::uint8_t> make_code(std::string_view code) {
    // No name appears twice in the table, so the order of its entries does not affect the result,
    // and a new entry can go wherever it reads best.
    for (const auto& [name, make] : set1_codes)
        if (name == code) return make;
    // A name outside the table, such as "F13", ends here; an empty optional keeps it apart from
    // every real code.
    return std::nullopt;
}

// Each code in the table is below 0x80, the highest being 0x7D, so bit 7 is free to mark a release
// and no release byte can equal a press byte. A new entry has to keep to that range.
std::optional<std::uint8_t> key_event_code(std::string_view code, bool pressed) {
    const auto make = make_code(code);
    // An unlisted key gives nothing for its press and its release alike, so a caller does not see
    // one without the other.
    if (!make) return std::nullopt;
    // KeyA gives 0x1E when pressed and 0x9E when released. ControlLeft and ControlRight both
    // release as 0x9D, so the byte does not say which of them was let go. The | works in int,
    // hence the cast back to a byte.
    return pressed ? *make : static_cast<std::uint8_t>(*make | 0x80);
}

}  // namespace vz::web
