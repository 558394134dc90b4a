#include "platform/sdl/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vz {

namespace {

// The largest prescaled picture any display can need, so that a resize or a
// switch to fullscreen never has to make a new texture.
Size largest_prescale(SDL_Renderer* renderer) {
    const Box window = letterbox(default_window_size);
    Size largest = prescale_size({window.w, window.h});
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        const Box box = letterbox({bounds.w, bounds.h});
        const Size size = prescale_size({box.w, box.h});
        largest.w = std::max(largest.w, size.w);
        largest.h = std::max(largest.h, size.h);
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        if (info.max_texture_width > 0)
            largest.w = std::min(largest.w, info.max_texture_width / surface_width * surface_width);
        if (info.max_texture_height > 0)
            largest.h =
                std::min(largest.h, info.max_texture_height / surface_height * surface_height);
    }
    return largest;
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

}  // namespace

Presenter::Presenter() {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const Size size = initial_window_size({usable.w, usable.h});
    window_ = SDL_CreateWindow("vozizora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                               size.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                           SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) fail("SDL_CreateWindow");
    // No vsync: the show keeps the VGA's own pace, not the monitor's.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        SDL_DestroyWindow(window_);
        fail("SDL_CreateRenderer");
    }
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                surface_width, surface_height);
    if (source_ == nullptr) {
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        fail("SDL_CreateTexture");
    }
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    if (SDL_RenderTargetSupported(renderer_)) {
        prescaled_capacity_ = largest_prescale(renderer_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_TARGET, prescaled_capacity_.w,
                                       prescaled_capacity_.h);
        if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    // Without a render target the picture is scaled linearly in one step.
    if (prescaled_ == nullptr) SDL_SetTextureScaleMode(source_, SDL_ScaleModeLinear);
}

Presenter::~Presenter() {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    SDL_DestroyTexture(source_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void Presenter::show() {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    visible_ = true;
    dirty_ = true;
}

void Presenter::hide() {
    leave_fullscreen();
    SDL_HideWindow(window_);
    visible_ = false;
}

void Presenter::leave_fullscreen() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) return;
    SDL_SetWindowFullscreen(window_, 0);
    SDL_ShowCursor(SDL_ENABLE);
}

void Presenter::toggle_fullscreen() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
        leave_fullscreen();
    } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        SDL_ShowCursor(SDL_DISABLE);
    }
    dirty_ = true;
}

void Presenter::present(const Surface& screen, const Dac& dac) {
    if (!visible_) return;
    if (!dirty_ && screen == shown_ && dac == shown_dac_) return;
    shown_ = screen;
    shown_dac_ = dac;
    dirty_ = false;
    draw(screen, dac);
}

void Presenter::draw(const Surface& screen, const Dac& dac) {
    std::array<std::uint32_t, 256> colours;
    for (int i = 0; i < 256; ++i) {
        colours[i] = std::uint32_t(dac_to_8bit(dac[3 * i])) << 16 |
                     std::uint32_t(dac_to_8bit(dac[3 * i + 1])) << 8 |
                     std::uint32_t(dac_to_8bit(dac[3 * i + 2]));
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < surface_height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* from = screen.data() + y * surface_width;
        for (int x = 0; x < surface_width; ++x) row[x] = colours[from[x]];
    }
    SDL_UnlockTexture(source_);

    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const Box box = letterbox({width, height});
    const SDL_Rect out{box.x, box.y, box.w, box.h};
    SDL_Texture* picture = source_;
    SDL_Rect picture_rect{0, 0, surface_width, surface_height};
    if (prescaled_ != nullptr) {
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
        SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, picture, &picture_rect, &out);
    SDL_RenderPresent(renderer_);
}

}  // namespace vz
