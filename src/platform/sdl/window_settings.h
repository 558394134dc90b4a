// SPDX-License-Identifier: GPL-3.0-or-later
// What a viewer chooses about the window: its size, how the picture is scaled,
// the sound's level and device. The show itself never sees any of it.
#pragma once

#include <optional>
#include <string>

#include "platform/sdl/geometry.h"

namespace vz {

enum class Scaling {
    sharp,    // whole-number prescale, then linear to the 4:3 box
    integer,  // the largest whole-number scale near 4:3, black bars around it
    nearest,  // plain nearest-neighbour stretch to the 4:3 box
};

// How the picture reaches the window. `automatic` takes the GPU's renderer
// when there is one and the window's own framebuffer when GL is drawn in
// software (llvmpipe and the like), where every extra copy costs the CPU.
enum class RenderPath { automatic, renderer, framebuffer };

struct WindowSettings {
    bool fullscreen = false;
    std::optional<Size> window;  // default: 960x720, shrunk to fit the display
    Scaling scaling = Scaling::sharp;
    int volume = 100;  // percent of the chip's level
    bool muted = false;
    std::optional<std::string> audio_device;  // SDL's name; default: the system's
    RenderPath render_path = RenderPath::automatic;
    bool operator==(const WindowSettings&) const = default;
};

inline constexpr int max_volume = 100;
inline constexpr int volume_step = 10;

}  // namespace vz
