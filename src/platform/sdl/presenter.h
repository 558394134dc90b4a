// SPDX-License-Identifier: GPL-3.0-or-later
// The window the VGA picture appears in: the screen memory through the DAC,
// letterboxed at 4:3 and scaled as the viewer chose (sharp-bilinear unless
// told otherwise). The window starts hidden; the mode switch to 13h shows it
// and the one back to text mode takes it down. The presenter decides what to
// draw and when; one of two backends draws it (window_backend.h): SDL's
// renderer with a GPU, the window's own framebuffer where GL is drawn in
// software (llvmpipe on a VM, a remote desktop, Xvfb).
#pragma once

#include <SDL_video.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl/geometry.h"
#include "platform/sdl/window_backend.h"
#include "platform/sdl/window_settings.h"
#include "platform/sdl/x11_fullscreen.h"
#include "platform/vga.h"

namespace vz {

class Presenter {
public:
    // Needs the video subsystem; throws std::runtime_error when there is no
    // window. `path` as SdlVideo resolved it; `automatic` still falls back to
    // the framebuffer should the renderer draw in software.
    explicit Presenter(const WindowSettings& settings = {},
                       RenderPath path = RenderPath::automatic);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void show();
    void hide();
    // Draws the picture unless it is the one already shown and the window has
    // not been exposed or resized since.
    void present(const Surface& screen, const Dac& dac);
    // Draws the picture shown last again, if anything asked for it.
    void redraw();
    void invalidate() { dirty_ = whole_window_ = true; }
    // Asks for fullscreen or back; the last of a burst of asks is carried out
    // by apply_fullscreen, without waiting for the window to change.
    void toggle_fullscreen() { fullscreen_wanted_ = !fullscreen_wanted_; }
    void apply_fullscreen();
    bool fullscreen_wanted() const { return fullscreen_wanted_; }
    // A note over the picture until replaced; "" takes it away.
    void set_overlay(std::string_view text);
    const std::string& overlay() const { return overlay_text_; }
    // The timeline along the bottom until replaced; frame 0 takes it away.
    void set_timeline(const TimelineBar& bar);
    const TimelineBar& timeline() const { return timeline_; }
    // The window's icon: `size` x `size` pixels of 4 bytes, red first.
    void set_icon(const std::uint8_t* rgba, int size);

    // What the window shows: the picture and its palette as last presented.
    const Surface& shown() const { return shown_; }
    const Dac& shown_dac() const { return shown_dac_; }
    bool uses_framebuffer() const { return backend_->uses_framebuffer(); }

private:
    void create_window(Size size);
    void draw(const Surface& screen, const Dac& dac);
    void leave_fullscreen();

    SDL_Window* window_ = nullptr;
    bool start_fullscreen_ = false;
    bool fullscreen_wanted_ = false;
    bool fullscreen_applied_ = false;
    std::unique_ptr<WindowBackend> backend_;
    std::unique_ptr<X11Fullscreen> x11_fullscreen_;  // on X11; SDL's own elsewhere

    std::string overlay_text_;
    std::uint64_t overlay_version_ = 0;
    TimelineBar timeline_;

    Surface shown_{};
    Dac shown_dac_{};
    bool dirty_ = true;
    bool whole_window_ = true;  // bars and all, not just the picture
    bool visible_ = false;
    bool shown_once_ = false;
};

}  // namespace vz
