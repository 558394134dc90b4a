// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/x11_fullscreen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace vz {

namespace {

// Takes a window in and out of fullscreen by one of two routes, chosen afresh at each set().
// attach() gathers SDL's X handles and the atoms into a Connection, which set() first asks whether
// a window manager answers. If one does, earlier covering is undone and the state is sent as a
// message or, before mapping, written as a property. If none does, the window is moved over its
// display and later put back from saved geometry, with the covering flag carrying that between
// calls.
constexpr long net_wm_state_remove = 0;
constexpr long net_wm_state_add = 1;
constexpr long source_application = 1;

// Xlib's default handler ends the process on a protocol error; with this one the failing call just
// returns its failure.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// A window property of 32-bit items, empty when it is missing or of another type.
std::vector<unsigned long> property(Display* display, ::Window window, Atom name, Atom type) {
    Atom got_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, name, 0, 64, False, type, &got_type, &format, &count,
                           &after, &data) == Success &&
        got_type == type && format == 32 && data != nullptr) {
        // Xlib delivers 32-bit items as an array of longs, which are 8 bytes each on 64-bit Linux,
        // so the cast is to unsigned long and not to a 32-bit type.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

struct X11Fullscreen::Connection {
    SDL_Window* sdl = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    ::Window root = 0;
    Atom state = None;
    Atom state_fullscreen = None;
    Atom supporting_check = None;
    // Without a window manager: where the window was before it covered its
    // display, while it does.
    bool covering = false;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0;

    // A window manager that follows the EWMH: its check window names itself.
    // Asked at every toggle, since one may have started or gone since.
    bool window_manager() const {
        // Errors arrive late, so those of earlier requests are brought in here while the previous
        // handler is still set.
        XSync(display, False);
        const auto previous = XSetErrorHandler(ignore_errors);  // the check window may be gone
        bool present = false;
        const auto on_root = property(display, root, supporting_check, XA_WINDOW);
        if (!on_root.empty()) {
            const auto on_check =
                property(display, ::Window(on_root[0]), supporting_check, XA_WINDOW);
            // If the root names window 0x400001, that window must name 0x400001 too; an id left
            // behind by a manager that has gone fails this.
            present = !on_check.empty() && on_check[0] == on_root[0];
        }
        // Errors from the queries above must arrive before the previous handler returns.
        XSync(display, False);
        XSetErrorHandler(previous);
        return present;
    }

    bool mapped() const {
        XWindowAttributes attributes{};
        // A failed query counts as not mapped.
        return XGetWindowAttributes(display, window, &attributes) != 0 &&
               attributes.map_state != IsUnmapped;
    }

    void ask_window_manager(bool fullscreen) {
        if (mapped()) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = state;
            event.xclient.format = 32;
            event.xclient.data.l[0] = fullscreen ? net_wm_state_add : net_wm_state_remove;
            event.xclient.data.l[1] = long(state_fullscreen);
            event.xclient.data.l[3] = source_application;
            // Sent to the root with these masks, the message reaches the window manager, which
            // selects for redirection there.
            XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &event);
            return;
        }
        // Not mapped yet: the state the window manager maps it in.
        auto states = property(display, window, state, XA_ATOM);
        // Other states are kept and fullscreen is listed once at most: {A, fullscreen} stays so
        // when turned on again and becomes {A} when turned off.
        states.erase(std::remove(states.begin(), states.end(), state_fullscreen), states.end());
        if (fullscreen) states.push_back(state_fullscreen);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    }

    void cover_display(bool fullscreen) {
        // A second request to cover must not save the covered geometry over the one to go back to.
        if (fullscreen == covering) return;
        if (fullscreen) {
            SDL_Rect bounds{};
            const int index = std::max(0, SDL_GetWindowDisplayIndex(sdl));
            if (SDL_GetDisplayBounds(index, &bounds) != 0) return;
            ::Window root_back = 0;
            unsigned int border = 0, depth = 0;
            // An early return leaves covering false, so the next request tries again.
            if (XGetGeometry(display, window, &root_back, &x, &y, &w, &h, &border, &depth) == 0)
                return;
            XMoveResizeWindow(display, window, bounds.x, bounds.y, unsigned(bounds.w),
                              unsigned(bounds.h));
            XRaiseWindow(display, window);
        } else {
            XMoveResizeWindow(display, window, x, y, w, h);
        }
        covering = fullscreen;
    }
};

std::unique_ptr<X11Fullscreen> X11Fullscreen::attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version to know the struct's layout, so it is set before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    auto x = std::make_unique<Connection>();
    x->sdl = window;
    // The connection is SDL's own, borrowed and not closed here.
    x->display = info.info.x11.display;
    x->window = info.info.x11.window;
    x->root = DefaultRootWindow(x->display);
    x->state = XInternAtom(x->display, "_NET_WM_STATE", False);
    x->state_fullscreen = XInternAtom(x->display, "_NET_WM_STATE_FULLSCREEN", False);
    x->supporting_check = XInternAtom(x->display, "_NET_SUPPORTING_WM_CHECK", False);
    return std::unique_ptr<X11Fullscreen>(new X11Fullscreen(std::move(x)));
}

X11Fullscreen::X11Fullscreen(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

// Defined here because unique_ptr needs the complete Connection to delete it.
X11Fullscreen::~X11Fullscreen() = default;

void X11Fullscreen::set(bool fullscreen) {
    if (x_->window_manager()) {
        x_->cover_display(false);  // a window manager that started meanwhile takes over
        x_->ask_window_manager(fullscreen);
    } else {
        x_->cover_display(fullscreen);
    }
    // Requests wait in Xlib's buffer; this sends them without waiting for a reply.
    XFlush(x_->display);
}

}  // namespace vz
