// SPDX-License-Identifier: GPL-3.0-or-later
// One way of putting the picture into the window. The presenter owns the
// window and decides what to draw and when; a backend only draws it: through
// SDL's renderer (renderer_backend.h) or straight into the window's own
// framebuffer (framebuffer_backend.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sdl/geometry.h"
#include "platform/sdl/timeline_overlay.h"
#include "platform/sdl/window_settings.h"
#include "platform/vga.h"

namespace vz {

// The note over the picture; `version` changes whenever the text does, so a
// backend knows when the image it made of it is stale.
struct OverlayText {
    std::string_view text;
    std::uint64_t version = 0;
    TimelineBar timeline;  // along the bottom, after a seek
};

// The colours of a note: light grey ink on dark blue paper, as red, green, blue.
inline constexpr std::uint8_t overlay_ink[3] = {0xF0, 0xF0, 0xF0};
inline constexpr std::uint8_t overlay_paper[3] = {0x20, 0x20, 0x38};

// Where the picture goes in an output of `output` pixels.
inline Box picture_box(Scaling scaling, Size output) {
    return scaling == Scaling::integer ? integer_box(output) : letterbox(output);
}

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // Draws `screen` through `dac`, and `overlay` over it. `whole_window`: the
    // window was exposed, resized or changed, so everything is drawn, bars and all.
    virtual void draw(const Surface& screen, const Dac& dac, const OverlayText& overlay,
                      bool whole_window) = 0;
    virtual bool uses_framebuffer() const = 0;
};

}  // namespace vz
