// SPDX-License-Identifier: GPL-3.0-or-later
// Fullscreen on X11 that never waits. SDL_SetWindowFullscreen there asks the
// window manager and then polls up to 100 ms for the window to change: the
// whole 100 ms at every toggle where there is no window manager, time the
// show's frame clock loses, and afterwards SDL takes the window for the
// desktop's size whether it became so or not. This asks and returns at once;
// the window's new size arrives as the X server's configure event, as any
// resize does, and the picture is laid out from it.
#pragma once

#include <SDL_video.h>

#include <memory>

namespace vz {

class X11Fullscreen {
public:
    // Nothing when the window is not on X11.
    static std::unique_ptr<X11Fullscreen> attach(SDL_Window* window);
    ~X11Fullscreen();
    X11Fullscreen(const X11Fullscreen&) = delete;
    X11Fullscreen& operator=(const X11Fullscreen&) = delete;

    // Before the window maps, how it will be shown; after, a request. With a
    // window manager the request is its _NET_WM_STATE message; without one the
    // window is moved over its display and back.
    void set(bool fullscreen);

private:
    struct Connection;
    explicit X11Fullscreen(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> x_;
};

}  // namespace vz
