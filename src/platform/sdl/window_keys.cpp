// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/window_keys.h"

namespace vz {

namespace {

using A = WindowAction;
// Marks a binding that has no scan code or, below, no key symbol; matches() skips that half of the
// test, so a key SDL cannot identify does not match by accident.
constexpr SDL_Scancode no_code = SDL_SCANCODE_UNKNOWN;
constexpr SDL_Keycode no_sym = SDLK_UNKNOWN;

// The first binding that matches a press counts.
constexpr KeyBinding bindings[] = {
    {SDL_SCANCODE_F11, no_sym, KMOD_NONE, false, A::toggle_fullscreen},
    {SDL_SCANCODE_RETURN, no_sym, KMOD_ALT, false, A::toggle_fullscreen},
    {SDL_SCANCODE_PAUSE, no_sym, KMOD_NONE, false, A::toggle_pause},
    {SDL_SCANCODE_P, SDLK_p, KMOD_NONE, false, A::toggle_pause},
    {SDL_SCANCODE_SPACE, no_sym, KMOD_NONE, false, A::toggle_pause},
    {SDL_SCANCODE_ESCAPE, no_sym, KMOD_NONE, true, A::resume},
    {SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_NONE, true, A::step},
    {SDL_SCANCODE_KP_PERIOD, no_sym, KMOD_NONE, true, A::step},
    {SDL_SCANCODE_F12, no_sym, KMOD_NONE, false, A::save_picture},
    {SDL_SCANCODE_F5, no_sym, KMOD_CTRL, false, A::save_picture},
    {SDL_SCANCODE_M, SDLK_m, KMOD_NONE, false, A::toggle_mute},
    {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, true, A::volume_down},
    {SDL_SCANCODE_KP_MINUS, no_sym, KMOD_NONE, true, A::volume_down},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_NONE, true, A::volume_up},
    {SDL_SCANCODE_KP_PLUS, SDLK_PLUS, KMOD_NONE, true, A::volume_up},
    {SDL_SCANCODE_F1, no_sym, KMOD_NONE, false, A::show_keys},
    {SDL_SCANCODE_H, SDLK_h, KMOD_NONE, false, A::show_keys},
    // Shift first: the plain arrows match with it held too.
    {SDL_SCANCODE_LEFT, no_sym, KMOD_SHIFT, true, A::seek_back_little},
    {SDL_SCANCODE_RIGHT, no_sym, KMOD_SHIFT, true, A::seek_forward_little},
    {SDL_SCANCODE_LEFT, no_sym, KMOD_NONE, true, A::seek_back},
    {SDL_SCANCODE_RIGHT, no_sym, KMOD_NONE, true, A::seek_forward},
    {SDL_SCANCODE_PAGEUP, no_sym, KMOD_NONE, true, A::previous_act},
    {SDL_SCANCODE_PAGEDOWN, no_sym, KMOD_NONE, true, A::next_act},
    {SDL_SCANCODE_HOME, no_sym, KMOD_NONE, false, A::to_start},
    {SDL_SCANCODE_COMMA, SDLK_COMMA, KMOD_NONE, true, A::step_back},
};

// A key fits by its place on the keyboard or by the symbol the layout gives it, so a P that the
// layout puts elsewhere still pauses. Either one is enough.
bool matches(const KeyBinding& binding, const SDL_KeyboardEvent& key) {
    const bool placed = binding.code != no_code && key.keysym.scancode == binding.code;
    const bool meant = binding.sym != no_sym && key.keysym.sym == binding.sym;
    if (!placed && !meant) return false;
    // One shared bit is enough: KMOD_ALT covers the left and right keys, and either will do.
    // KMOD_NONE means the modifiers are not looked at, not that none may be held, so Ctrl+Space
    // still pauses.
    if (binding.modifiers != KMOD_NONE && (key.keysym.mod & binding.modifiers) == 0) return false;
    // SDL sets `repeat` on the presses a held key generates. Bindings that toggle refuse them, or
    // holding Space would pause and resume over and over; volume, steps and most seeks accept
    // them.
    return binding.repeats || key.repeat == 0;
}

}  // namespace

// The span views a constant static array, so it stays valid for the whole run; its order is the
// order of the search.
std::span<const KeyBinding> window_key_bindings() { return bindings; }

// Neither the event's type nor the state of the window is considered: a key release would match
// like a press, and `step` comes back whether or not the show is paused. Both are for the caller
// to sort out.
std::optional<WindowAction> window_action(const SDL_KeyboardEvent& key) {
    // A binding that fails on its modifier or on a repeat does not end the search. Left without
    // Shift fails the Shift row, goes on and reaches seek_back.
    for (const KeyBinding& binding : bindings)
        if (matches(binding, key)) return binding.action;
    return std::nullopt;
}

// Written by hand rather than built from the bindings, so a change to a key has to be made in both
// places. Lines are parted by \n with none after the last, and the padding lines up the second
// column only in a fixed-width font.
std::string_view window_keys_help() {
    return "Esc         end the show\n"
           "Space, P    pause and resume\n"
           ".           one frame, while paused\n"
           ",           one frame back, while paused\n"
           "<- and ->   5 s back and on (Shift: 1 s)\n"
           "PgUp, PgDn  the previous and the next act\n"
           "Home        the start of the show\n"
           "F12         save the picture as a PNG\n"
           "M           mute\n"
           "- and +     volume\n"
           "F11         fullscreen\n"
           "F1, H       these keys (any key: away)";
}

}  // namespace vz
