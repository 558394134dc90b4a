// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server (Xvfb) for a test, and the few things a test does to a
// window on it: find it, look at it, focus it, ask it to close, resize it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace vz::testing_support {

struct Grab {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row-major
    std::uint32_t at(int x, int y) const { return rgb[std::size_t(y) * w + x]; }
};

class XServer {
public:
    // Starts Xvfb on a free display; nothing when Xvfb is not installed.
    static std::unique_ptr<XServer> start(const std::string& screen = "1280x1024x24");
    ~XServer();

    const std::string& name() const { return name_; }  // for DISPLAY, as ":N"

    // The viewable top-level window titled `title`, waiting up to `timeout`.
    std::optional<unsigned long> find_window(const std::string& title,
                                             std::chrono::milliseconds timeout);
    bool viewable(unsigned long window);
    std::optional<Grab> grab(unsigned long window);
    void focus(unsigned long window);
    // What a window manager sends when the user clicks the close button.
    void request_close(unsigned long window);
    void resize(unsigned long window, int w, int h);
    // The window's class (WM_CLASS's second string), "" without one.
    std::string window_class(unsigned long window);
    // The width of the first picture in the window's icon (_NET_WM_ICON), 0 without one.
    int icon_width(unsigned long window);

private:
    XServer() = default;
    int pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace vz::testing_support
