// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/renderer_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vz {

namespace {

// The largest prescaled picture any display can need, so that a resize or a
// switch to fullscreen never has to make a new texture.
Size largest_prescale(SDL_Renderer* renderer) {
    // The default window sets the floor, so the capacity is usable even when no display reports
    // its bounds.
    const Box window = letterbox(default_window_size);
    Size largest = prescale_size({window.w, window.h});
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        // An unreadable display is skipped. Width and height are then maximised separately, so the
        // result may pair one display's width with another's height and still cover both.
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        const Box box = letterbox({bounds.w, bounds.h});
        const Size size = prescale_size({box.w, box.h});
        largest.w = std::max(largest.w, size.w);
        largest.h = std::max(largest.h, size.h);
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        // A reported limit of 0 or less sets no cap. Otherwise the size is cut to whole multiples
        // of the picture: with a limit of 4096, 4096 / 320 = 12 gives a width of 3840, and 4096 /
        // 200 = 20 a height of 4000.
        if (info.max_texture_width > 0)
            largest.w = std::min(largest.w, info.max_texture_width / surface_width * surface_width);
        if (info.max_texture_height > 0)
            largest.h =
                std::min(largest.h, info.max_texture_height / surface_height * surface_height);
    }
    return largest;
}

// Call this straight after the SDL call that failed, since a later one may replace the text
// SDL_GetError returns. The message is copied before unwinding destroys any SDL object.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// The renderer's GL_RENDERER string, when it draws through GL and its context
// is current (as it is right after SDL made the renderer).
std::string gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    // Without a current context there is nothing to ask. The empty name matches no software
    // renderer, so the caller counts it as hardware.
    if (SDL_GL_GetCurrentContext() == nullptr) return {};
    // Fetched through SDL, so this code needs neither a GL header nor a direct link to a GL
    // library.
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return {};
    const unsigned char* name = get_string(gl_renderer);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

// Looks for the name anywhere in the string, because drivers add details around it. Case matters,
// and an empty string gives false.
bool is_software_gl(std::string_view renderer) {
    constexpr std::string_view software[] = {"llvmpipe", "softpipe", "swrast",
                                             "Software Rasterizer", "SWR"};
    for (const std::string_view name : software)
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

// Goes from the cheapest evidence to the dearest: the flags, SDL's own driver name, then the GL
// string. If the query fails the answer is false, which keeps the renderer.
bool drawn_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return true;
    if (std::strcmp(info.name, "software") == 0) return true;
    // Six characters match "opengl" as well as "opengles" and "opengles2".
    if (std::strncmp(info.name, "opengl", 6) == 0) return is_software_gl(gl_renderer_name());
    return false;
}

// With `automatic`, nullptr covers just two cases: no renderer, or one that draws in software. A
// source texture that cannot be made throws either way.
std::unique_ptr<RendererBackend> RendererBackend::open(SDL_Window* window, Scaling scaling,
                                                       bool automatic) {
    // Owned from the start, so an early return or a throw frees whatever has been made so far. The
    // constructor is private, which rules out std::make_unique.
    std::unique_ptr<RendererBackend> backend(new RendererBackend(scaling));
    // No vsync: the show keeps the VGA's own pace, not the monitor's.
    backend->renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (backend->renderer_ == nullptr) {
        if (automatic) return nullptr;
        fail("SDL_CreateRenderer");
    }
    // Tested while the context from SDL_CreateRenderer is still current, and before any texture is
    // made. Returning destroys the renderer, which lets go of the window.
    if (automatic && drawn_in_software(backend->renderer_)) return nullptr;
    SDL_Renderer* renderer = backend->renderer_;
    backend->source_ =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                          surface_width, surface_height);
    if (backend->source_ == nullptr) fail("SDL_CreateTexture");
    SDL_SetTextureScaleMode(backend->source_, SDL_ScaleModeNearest);
    // Integer scaling too: at whole factors the prescale is the picture.
    if (scaling != Scaling::nearest && SDL_RenderTargetSupported(renderer)) {
        backend->prescaled_capacity_ = largest_prescale(renderer);
        backend->prescaled_ =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                              backend->prescaled_capacity_.w, backend->prescaled_capacity_.h);
        // Failing to make this texture is not an error: prescaled_ stays null and the one-step
        // scaling below takes over.
        if (backend->prescaled_ != nullptr)
            SDL_SetTextureScaleMode(backend->prescaled_, SDL_ScaleModeLinear);
    }
    // Without a render target the picture is scaled linearly in one step.
    if (scaling != Scaling::nearest && backend->prescaled_ == nullptr)
        SDL_SetTextureScaleMode(backend->source_, SDL_ScaleModeLinear);
    return backend;
}

// Textures go first, because destroying the renderer frees its textures too and would leave these
// pointers dangling. Members may be null when open gave up halfway.
RendererBackend::~RendererBackend() {
    if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

// Uploads the picture, prescales it, then lays picture, note and timeline over a black window in
// that order. If the lock or the size query fails it returns early and presents nothing.
void RendererBackend::draw(const Surface& screen, const Dac& dac, const OverlayText& overlay,
                           bool /*whole_window: the renderer draws it all each time*/) {
    const std::array<std::uint32_t, 256> colours = rgb_palette(dac);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < surface_height; ++y) {
        // The pitch is in bytes and may exceed 320 * 4 = 1280, so rows are stepped in bytes. The
        // source is packed: its row 2 starts at byte 640.
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* from = screen.data() + y * surface_width;
        for (int x = 0; x < surface_width; ++x) row[x] = colours[from[x]];
    }
    SDL_UnlockTexture(source_);

    int width = 0;
    int height = 0;
    // Asked at each draw, so a resized window needs no other notice here.
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const Box box = picture_box(scaling_, {width, height});
    const SDL_Rect out{box.x, box.y, box.w, box.h};
    SDL_Texture* picture = source_;
    SDL_Rect picture_rect{0, 0, surface_width, surface_height};
    if (prescaled_ != nullptr) {
        // The window can outgrow the capacity fixed at open. The prescale is then clamped, and the
        // last copy to the box stretches it the rest of the way.
        Size size = prescale_size({box.w, box.h});
        size.w = std::min(size.w, prescaled_capacity_.w);
        size.h = std::min(size.h, prescaled_capacity_.h);
        picture_rect = {0, 0, size.w, size.h};
        if (SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, &picture_rect);
            picture = prescaled_;
        } else {
            picture_rect = {0, 0, surface_width, surface_height};
        }
        // Back to the window whether or not the switch worked; otherwise the clear and all that
        // follows could land in the texture.
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, picture, &picture_rect, &out);

    if (!overlay.text.empty()) {
        const int scale = overlay_scale(box.h);
        // The note is rendered again only when its version or scale changes, or when there is no
        // texture. The scale follows the box height, so a resize can call for a new one.
        if (scale != overlay_scale_ || overlay.version != overlay_version_ ||
            overlay_texture_ == nullptr) {
            // Packs red-first bytes as opaque ARGB: {255, 128, 0} becomes 0xFFFF8000.
            const auto argb = [](const std::uint8_t* c) {
                return 0xFF000000u | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
            };
            const OverlayImage image =
                render_overlay(overlay.text, scale, argb(overlay_ink), argb(overlay_paper));
            // Recorded even if the texture then fails; the null test above makes the next draw try
            // again.
            overlay_scale_ = scale;
            overlay_version_ = overlay.version;
            if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
            overlay_texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  image.size.w, image.size.h);
            if (overlay_texture_ != nullptr)
                SDL_UpdateTexture(overlay_texture_, nullptr, image.pixels.data(), image.size.w * 4);
        }
        if (overlay_texture_ != nullptr) {
            int w = 0, h = 0;
            // The size is read back from the texture because a draw that reuses it has no image at
            // hand.
            SDL_QueryTexture(overlay_texture_, nullptr, nullptr, &w, &h);
            const Box place = overlay_box(box, {w, h}, scale);
            const SDL_Rect where{place.x, place.y, place.w, place.h};
            SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &where);
        }
    }
    // Drawn after the note, so the bar lies on top where they meet.
    const TimelineRects bar = timeline_rects(box, overlay.timeline, overlay_scale(box.h));
    for (int i = 0; i < bar.count; ++i) {
        const Box& r = bar.rects[i].box;
        const std::uint8_t* c = timeline_colour(bar.rects[i].ink);
        SDL_SetRenderDrawColor(renderer_, c[0], c[1], c[2], 255);
        const SDL_Rect where{r.x, r.y, r.w, r.h};
        SDL_RenderFillRect(renderer_, &where);
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace vz
