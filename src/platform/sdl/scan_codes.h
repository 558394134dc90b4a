// SPDX-License-Identifier: GPL-3.0-or-later
// The PC keyboard's scan codes (set 1) for the keys SDL reports. Extended keys,
// sent by a PC keyboard as E0h and a second byte, are given by that second byte:
// it is the byte a program reading port 60h sees last.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace vz {

// The make code of `key`, or nothing for a key a PC keyboard does not have.
std::optional<std::uint8_t> make_code(SDL_Scancode key);

// The byte the keyboard sends last for a press (or auto-repeat) or a release of
// `key`: the make code, with bit 7 set for a release.
std::optional<std::uint8_t> key_event_code(SDL_Scancode key, bool pressed);

}  // namespace vz
