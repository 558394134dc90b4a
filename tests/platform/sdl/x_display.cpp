// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "child_process.h"

namespace vz::testing_support {

namespace {

// Runs a private Xvfb as a child process and drives its windows over one Xlib connection. The
// child reports its display number through a pipe, and that number becomes the name the connection
// is opened with. find_window then turns a title into the window id that the other methods take.
// This handler replaces Xlib's default one, which ends the process on a protocol error, so a
// window that vanishes between two calls shows up as a failed return value instead.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Any return after the fork destroys `server`, which also stops and reaps the child. A failed fork
// needs no check of its own: nobody then holds the write end, so the read below meets end of file
// and the result is null.
std::unique_ptr<XServer> XServer::start(const std::string& screen) {
    const auto xvfb = find_on_path("Xvfb");
    if (!xvfb) return nullptr;
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    std::unique_ptr<XServer> server(new XServer);
    server->pid_ = fork();
    if (server->pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Descriptors the test has open would otherwise survive the exec and stay open in Xvfb;
        // only the pipe's write end must pass through.
        for (int i = 3; i < 1024; ++i)
            if (i != fds[1]) close(i);
        freopen("/dev/null", "w", stderr);
        execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
              "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this copy, a child that died early would never give end of file.
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so only the newline proves it complete. The 10 seconds
    // apply to each wait, not to the whole loop.
    while (number.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, std::size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return nullptr;
    // Built in place: GCC 12 at -O3 takes ":" + string for an overlapping copy (-Wrestrict).
    server->name_ = number.substr(0, number.find('\n'));
    server->name_.insert(0, 1, ':');
    server->display_ = XOpenDisplay(server->name_.c_str());
    if (server->display_ == nullptr) return nullptr;
    XSetErrorHandler(ignore_x_errors);
    return server;
}

XServer::~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    // The test matters: kill with a pid of -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// IsViewable also requires every ancestor to be mapped, not just the window itself.
bool XServer::viewable(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Looks only at direct children of the root and needs an exact title match. The body runs before
// the deadline is tested, so even a zero timeout gets one look; after that it retries every 20 ms.
std::optional<unsigned long> XServer::find_window(const std::string& title,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<unsigned long> found;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display_, children[i], &name) && name != nullptr) {
                    if (title == name && viewable(children[i])) found = children[i];
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string XServer::window_class(unsigned long window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return {};
    const std::string name = hint.res_class != nullptr ? hint.res_class : "";
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return name;
}

// The property holds width, height, then pixels, so two items are enough to read. A window without
// it yields format 0 and thus width 0.
int XServer::icon_width(unsigned long window) {
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success)
        return 0;
    // 32-bit items come as longs.
    const int width = data != nullptr && format == 32 && count >= 2
                          ? int(reinterpret_cast<unsigned long*>(data)[0])
                          : 0;
    if (data != nullptr) XFree(data);
    return width;
}

// XGetImage fails for a window that is unmapped or reaches beyond the screen, which gives nullopt
// here.
std::optional<Grab> XServer::grab(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Grab grab{attributes.width, attributes.height, {}};
    grab.rgb.resize(std::size_t(grab.w) * grab.h);
    // Scales a channel of any mask width to 0..255. With mask 0xF800 the shift is 11 and top is
    // 31, so a field value of 16 becomes 16 * 255 / 31 = 131. An empty mask has to leave early, as
    // the loop would find no set bit.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        const unsigned long value = (pixel & mask) >> shift;
        const unsigned long top = mask >> shift;
        return unsigned(value * 255 / top);
    };
    for (int y = 0; y < grab.h; ++y)
        for (int x = 0; x < grab.w; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            grab.rgb[std::size_t(y) * grab.w + x] = channel(pixel, image->red_mask) << 16 |
                                                    channel(pixel, image->green_mask) << 8 |
                                                    channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return grab;
}

void XServer::focus(unsigned long window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void XServer::request_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XServer::resize(unsigned long window, int w, int h) {
    XResizeWindow(display_, window, unsigned(w), unsigned(h));
    // Waits until the server has handled the request; the window's owner may still have to react
    // to its new size.
    XSync(display_, False);
}

}  // namespace vz::testing_support
