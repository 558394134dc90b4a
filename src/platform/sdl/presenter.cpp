// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/presenter.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "platform/sdl/framebuffer_backend.h"
#include "platform/sdl/renderer_backend.h"

namespace vz {

// Owns the window and the backend that draws in it, and decides when a draw is needed. The
// constructor makes a hidden window, tries the renderer unless the framebuffer is asked for, and
// falls back to the framebuffer. present() keeps a copy of the picture and palette, from which
// redraw() can paint again without the show. Two flags carry changes to the next draw: dirty_ that
// there is one to make, whole_window_ that the bars must be painted too.
Presenter::Presenter(const WindowSettings& settings, RenderPath path)
    : start_fullscreen_(settings.fullscreen) {
    Size size;
    if (settings.window) {
        size = *settings.window;
    } else {
        SDL_Rect usable{0, 0, 0, 0};
        // Without usable bounds the size stays 0x0, for which initial_window_size() gives the
        // default.
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
        size = initial_window_size({usable.w, usable.h});
    }
    create_window(size);
    try {
        if (path != RenderPath::framebuffer) {
            backend_ =
                RendererBackend::open(window_, settings.scaling, path == RenderPath::automatic);
            if (!backend_) {
                // GL in software: a fresh window, which no GL context has touched.
                SDL_DestroyWindow(window_);
                window_ = nullptr;
                create_window(size);
            }
        }
        if (!backend_) backend_ = std::make_unique<FramebufferBackend>(window_, settings.scaling);
    } catch (...) {
        // A constructor that throws does not run the destructor, so the cleanup is done here. The
        // backend goes first, while the window it draws in still exists.
        backend_.reset();
        SDL_DestroyWindow(window_);
        throw;
    }
    // Attached last, when the window can no longer be exchanged for a fresh one.
    x11_fullscreen_ = X11Fullscreen::attach(window_);
}

void Presenter::create_window(Size size) {
    window_ =
        SDL_CreateWindow("vozizora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr)
        throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
}

Presenter::~Presenter() {
    backend_.reset();
    SDL_DestroyWindow(window_);
}

void Presenter::show() {
    // Asked for before the window maps, the window manager shows it fullscreen
    // at once, with no window drawn first.
    if (start_fullscreen_ && !shown_once_) {
        // Done at the first show alone: after a hide(), which leaves fullscreen, the window comes
        // back as an ordinary one.
        fullscreen_wanted_ = true;
        apply_fullscreen();
    }
    shown_once_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    visible_ = true;
    // What the window held before it was hidden cannot be relied on, so the next draw paints all
    // of it, even for an unchanged picture.
    dirty_ = true;
    whole_window_ = true;
}

void Presenter::hide() {
    leave_fullscreen();
    SDL_HideWindow(window_);
    visible_ = false;
}

void Presenter::leave_fullscreen() {
    fullscreen_wanted_ = false;
    apply_fullscreen();
}

void Presenter::apply_fullscreen() {
    // The wanted state is set by the callers, the applied one here; when they agree, neither the
    // window nor the cursor is touched.
    if (fullscreen_wanted_ == fullscreen_applied_) return;
    if (x11_fullscreen_ != nullptr)
        x11_fullscreen_->set(fullscreen_wanted_);
    else if (SDL_SetWindowFullscreen(window_,
                                     fullscreen_wanted_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        fullscreen_wanted_ = fullscreen_applied_;  // refused: as it was
    fullscreen_applied_ = fullscreen_wanted_;
    SDL_ShowCursor(fullscreen_applied_ ? SDL_DISABLE : SDL_ENABLE);
    dirty_ = true;
    whole_window_ = true;
}

void Presenter::set_icon(const std::uint8_t* rgba, int size) {
    // The surface borrows the caller's pixels, hence the const_cast. SDL makes its own copy for
    // the window, so the surface can be freed right after.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(rgba), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;  // the window goes without
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void Presenter::set_overlay(std::string_view text) {
    if (text == overlay_text_) return;
    overlay_text_ = text;
    // The backend compares this number instead of the text to tell whether its image of the note
    // is still good.
    ++overlay_version_;  // made again at the next draw
    dirty_ = true;
    whole_window_ = true;  // the old note may lie over the bars
}

void Presenter::set_timeline(const TimelineBar& bar) {
    // The frame stands for the whole bar: a change in its other fields under the same frame is not
    // noticed.
    if (bar.frame == timeline_.frame) return;
    timeline_ = bar;
    dirty_ = true;
    whole_window_ = true;  // the framebuffer keeps rows the picture leaves alone
}

void Presenter::present(const Surface& screen, const Dac& dac) {
    // A picture that comes while the window is hidden is not kept; shown_ stays the last one
    // drawn.
    if (!visible_) return;
    // An unchanged picture costs two comparisons and no draw, unless a note, the bar or the window
    // itself has changed.
    if (!dirty_ && screen == shown_ && dac == shown_dac_) return;
    shown_ = screen;
    shown_dac_ = dac;
    dirty_ = false;
    draw(screen, dac);
}

void Presenter::redraw() {
    if (!visible_ || !dirty_) return;
    dirty_ = false;
    draw(shown_, shown_dac_);
}

void Presenter::draw(const Surface& screen, const Dac& dac) {
    backend_->draw(screen, dac, {overlay_text_, overlay_version_, timeline_}, whole_window_);
    // Cleared after the backend has seen it, so that later draws can again leave unchanged rows
    // alone.
    whole_window_ = false;
}

}  // namespace vz
