// SPDX-License-Identifier: GPL-3.0-or-later
// The keys the window answers itself, besides passing every key on to the show
// as its scan code. One table says which key does what; a key is found by its
// place (scan code) or by what the viewer's layout prints on it (key code).
#pragma once

#include <SDL_events.h>

#include <optional>
#include <span>
#include <string_view>

namespace vz {

enum class WindowAction {
    toggle_fullscreen,
    toggle_pause,
    resume,  // Esc: a paused show must run on to see it
    step,    // one frame, while paused
    save_picture,
    toggle_mute,
    volume_down,
    volume_up,
    show_keys,
    // Seeks (seek_keys.h): the show goes on from another frame.
    seek_back,            // 5 s
    seek_forward,         // 5 s
    seek_back_little,     // 1 s
    seek_forward_little,  // 1 s
    previous_act,
    next_act,
    to_start,
    step_back,  // one frame, while paused
};

struct KeyBinding {
    SDL_Scancode code;  // SDL_SCANCODE_UNKNOWN: by key code only
    SDL_Keycode sym;    // SDLK_UNKNOWN: by place only
    Uint16 modifiers;   // one of these held; KMOD_NONE: none needed
    bool repeats;       // a held key's auto-repeat acts again
    WindowAction action;
};

std::span<const KeyBinding> window_key_bindings();

// What a key press asks of the window, if anything.
std::optional<WindowAction> window_action(const SDL_KeyboardEvent& key);

// The window's keys as lines of text, for the list F1 shows over the picture.
std::string_view window_keys_help();

}  // namespace vz
