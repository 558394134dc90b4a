// SPDX-License-Identifier: GPL-3.0-or-later
// The PC keyboard's scan codes (set 1) for the keys a browser reports, by the
// physical key's name (KeyboardEvent.code). As in the window, an extended key
// (sent by a PC keyboard as E0h and a second byte) is given by that second
// byte, the one a program reading port 60h sees last.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vz::web {

// The make code of the key named `code`, or nothing for a key a PC keyboard
// does not have.
std::optional<std::uint8_t> make_code(std::string_view code);

// The byte the keyboard sends last for a press (or auto-repeat) or a release:
// the make code, with bit 7 set for a release.
std::optional<std::uint8_t> key_event_code(std::string_view code, bool pressed);

}  // namespace vz::web
