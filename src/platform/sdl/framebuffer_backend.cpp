// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/framebuffer_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vz {

namespace {

// The picture's colours in the window's pixel format.
Colours map_colours(const Dac& dac, const SDL_PixelFormat* format) {
    // Each entry is read as 0xRRGGBB, the casts keeping one byte apiece: 0x123456 reaches
    // SDL_MapRGB as 0x12, 0x34 and 0x56.
    Colours colours = rgb_palette(dac);
    for (std::uint32_t& c : colours)
        c = SDL_MapRGB(format, Uint8(c >> 16), Uint8(c >> 8), Uint8(c));
    return colours;
}

// 32-bit pixels with each colour in a byte of its own: the scaler's blend works
// on them as they are.
bool byte_channels(const SDL_PixelFormat* format) {
    const auto byte_mask = [](Uint32 mask) {
        return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
    };
    // The order of the channels does not matter, since the blend treats the bytes alike and
    // map_colours has put them in place. Four bytes a pixel are not enough by themselves: a format
    // with 10 bits a channel fails the masks.
    return format->BytesPerPixel == 4 && byte_mask(format->Rmask) && byte_mask(format->Gmask) &&
           byte_mask(format->Bmask);
}

}  // namespace

FramebufferBackend::FramebufferBackend(SDL_Window* window, Scaling scaling)
    : window_(window), scaling_(scaling) {
    // The window's own pixels shown by the display server, not copied into a
    // texture of a hidden renderer first.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The surface belongs to the window and is not kept here. This call proves that there is one,
    // and draw() asks for it again.
    if (SDL_GetWindowSurface(window_) == nullptr)
        throw std::runtime_error(std::string("SDL_GetWindowSurface: ") + SDL_GetError());
}

FramebufferBackend::~FramebufferBackend() {
    // staging_ is this class's own; last_surface_ is the window's, held for comparison, and must
    // not be freed.
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
}

void FramebufferBackend::draw(const Surface& screen, const Dac& dac, const OverlayText& overlay,
                              bool whole_window) {
    // SDL replaces this surface when the window changes size, so a pointer from an earlier draw
    // cannot be used.
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (window == nullptr || window->w <= 0 || window->h <= 0) return;
    // A new surface holds none of the rows drawn before, so everything is painted again. The size
    // is compared as well, because a new surface may land at the old one's address.
    if (window != last_surface_ || window->w != last_surface_size_.w ||
        window->h != last_surface_size_.h) {
        last_surface_ = window;
        last_surface_size_ = {window->w, window->h};
        whole_window = true;
    }
    const Box box = picture_box(scaling_, {window->w, window->h});
    if (box.w <= 0 || box.h <= 0) return;

    // Pixels of another layout are scaled into a surface of this one and
    // converted by SDL on the way into the window.
    SDL_Surface* target = window;
    // The staging surface is the size of the picture without its bars, and is made again when the
    // box changes size.
    if (!byte_channels(window->format)) {
        if (staging_ == nullptr || staging_->w != box.w || staging_->h != box.h) {
            if (staging_ != nullptr) SDL_FreeSurface(staging_);
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_RGB888);
            if (staging_ == nullptr) return;
        }
        target = staging_;
    }
    // The black also wipes the picture's own area, which is why whole_window has to mark all
    // source rows as changed below.
    if (whole_window) SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));

    // Rows the window holds already, under the same palette, are left alone:
    // a held caption costs nothing, a spinning figure only its band.
    scaler_.configure({box.w, box.h}, scaling_);
    // The row comparison sees palette indices, not colours, so a new palette must mark all rows by
    // itself. A staging surface is scaled in full because the whole of it is blitted.
    const bool everything = whole_window || target != window || !drawn_valid_ || dac != drawn_dac_;
    std::array<bool, surface_height> changed;
    for (int y = 0; y < surface_height; ++y)
        changed[y] =
            everything || std::memcmp(screen.data() + y * surface_width,
                                      drawn_.data() + y * surface_width, surface_width) != 0;
    drawn_ = screen;
    drawn_dac_ = dac;
    drawn_valid_ = true;

    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const int origin_x = target == window ? box.x : 0;
    const int origin_y = target == window ? box.y : 0;
    // From here on `pixels` is the picture's top left corner, and the note and the timeline are
    // placed relative to it. The pitch counts bytes, hence the 4 for a pixel.
    auto* pixels = static_cast<std::uint8_t*>(target->pixels) +
                   std::ptrdiff_t(origin_y) * target->pitch + std::ptrdiff_t(origin_x) * 4;
    scaler_.scale_changed(screen, map_colours(dac, target->format), pixels, target->pitch, changed,
                          runs_);
    // Runs count rows of the picture, updates are in window coordinates: with the box at y 60, the
    // run [3, 6) becomes y 63, height 3.
    updates_.clear();
    for (const auto& [first, last] : runs_)
        updates_.push_back({box.x, box.y + first, box.w, last - first});

    // The note is copied in at each draw that has one, since the rows just scaled may have wiped
    // part of it.
    if (!overlay.text.empty()) {
        const int scale = overlay_scale(box.h);
        // The image holds finished pixel values, so a change of pixel format spoils it as surely
        // as a new text or scale.
        if (scale != overlay_scale_ || overlay.version != overlay_version_ ||
            overlay_format_ != target->format->format) {
            const auto map = [&](const std::uint8_t* c) {
                return SDL_MapRGB(target->format, c[0], c[1], c[2]);
            };
            overlay_image_ =
                render_overlay(overlay.text, scale, map(overlay_ink), map(overlay_paper));
            overlay_scale_ = scale;
            overlay_version_ = overlay.version;
            overlay_format_ = target->format->format;
        }
        const Box place = overlay_box({0, 0, box.w, box.h}, overlay_image_.size, scale);
        // A long note is cut at the picture's right and bottom edges. In a tiny picture the result
        // can be negative: 6 pixels wide at scale 1, with the note at x 8, gives -2, and nothing
        // is copied.
        const int w = std::min(place.w, box.w - place.x);
        const int h = std::min(place.h, box.h - place.y);
        for (int y = 0; y < h && w > 0; ++y)
            std::memcpy(pixels + std::ptrdiff_t(place.y + y) * target->pitch + place.x * 4,
                        overlay_image_.pixels.data() + std::size_t(y) * overlay_image_.size.w,
                        std::size_t(w) * 4);
        if (w > 0 && h > 0) updates_.push_back({box.x + place.x, box.y + place.y, w, h});
    }
    // Painted after the note, so the bar lies on top where the two meet.
    const TimelineRects bar =
        timeline_rects({0, 0, box.w, box.h}, overlay.timeline, overlay_scale(box.h));
    for (int i = 0; i < bar.count; ++i) {
        const Box& r = bar.rects[i].box;
        const std::uint8_t* c = timeline_colour(bar.rects[i].ink);
        const Uint32 colour = SDL_MapRGB(target->format, c[0], c[1], c[2]);
        for (int y = r.y; y < r.y + r.h; ++y)
            std::fill_n(
                reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t(y) * target->pitch) + r.x,
                r.w, colour);
        updates_.push_back({box.x + r.x, box.y + r.y, r.w, r.h});
    }
    // Unlocked before the blit, as SDL does not blit from a locked surface.
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != window) {
        SDL_Rect where{box.x, box.y, box.w, box.h};
        SDL_BlitSurface(target, nullptr, window, &where);
    }

    // The bars are in no update rectangle, so a draw that cleared them has to send the whole
    // window. With no rows changed, no note and no bar, nothing is sent.
    if (whole_window)
        SDL_UpdateWindowSurface(window_);
    else if (!updates_.empty())
        SDL_UpdateWindowSurfaceRects(window_, updates_.data(), int(updates_.size()));
}

}  // namespace vz
