#include "platform/sdl/presenter.h"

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

// The renderer's GL_RENDERER string, when it draws through GL and its context
// is current (as it is right after SDL made the renderer).
std::string gl_renderer_name() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    if (SDL_GL_GetCurrentContext() == nullptr) return {};
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return {};
    const unsigned char* name = get_string(gl_renderer);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// True when the renderer's work is the CPU's anyway.
bool drawn_in_software(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return true;
    if (std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) == 0) return is_software_gl(gl_renderer_name());
    return false;
}

// The picture's colours in the window's pixel format.
Colours map_colours(const Dac& dac, const SDL_PixelFormat* format) {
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
    return format->BytesPerPixel == 4 && byte_mask(format->Rmask) && byte_mask(format->Gmask) &&
           byte_mask(format->Bmask);
}

constexpr std::uint8_t overlay_ink[3] = {0xF0, 0xF0, 0xF0};
constexpr std::uint8_t overlay_paper[3] = {0x20, 0x20, 0x38};

}  // namespace

bool is_software_gl(std::string_view renderer) {
    constexpr std::string_view software[] = {"llvmpipe", "softpipe", "swrast",
                                             "Software Rasterizer", "SWR"};
    for (const std::string_view name : software)
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

Presenter::Presenter(const WindowSettings& settings)
    : scaling_(settings.scaling), start_fullscreen_(settings.fullscreen) {
    Size size;
    if (settings.window) {
        size = *settings.window;
    } else {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
        size = initial_window_size({usable.w, usable.h});
    }
    RenderPath path = settings.render_path;
    if (path == RenderPath::automatic) {
        // Whoever names a render driver has chosen already.
        const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
        if (driver != nullptr && *driver != '\0')
            path = SDL_strcasecmp(driver, "software") == 0 ? RenderPath::framebuffer
                                                           : RenderPath::renderer;
    }
    create_window(size);
    if (path != RenderPath::framebuffer && !open_renderer(path == RenderPath::automatic)) {
        // GL in software: a fresh window, which no GL context has touched.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        create_window(size);
        path = RenderPath::framebuffer;
    }
    framebuffer_ = path == RenderPath::framebuffer;
    x11_fullscreen_ = X11Fullscreen::attach(window_);
    if (framebuffer_) {
        // The window's own pixels shown by the display server, not copied into
        // a texture of a hidden renderer first.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window_) == nullptr) {
            SDL_DestroyWindow(window_);
            fail("SDL_GetWindowSurface");
        }
    }
}

void Presenter::create_window(Size size) {
    window_ =
        SDL_CreateWindow("vozizora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) fail("SDL_CreateWindow");
}

bool Presenter::open_renderer(bool automatic) {
    // No vsync: the show keeps the VGA's own pace, not the monitor's.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        if (automatic) return false;
        SDL_DestroyWindow(window_);
        fail("SDL_CreateRenderer");
    }
    if (automatic && drawn_in_software(renderer_)) {
        close_renderer();
        return false;
    }
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                surface_width, surface_height);
    if (source_ == nullptr) {
        close_renderer();
        SDL_DestroyWindow(window_);
        fail("SDL_CreateTexture");
    }
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    // Integer scaling too: at whole factors the prescale is the picture.
    if (scaling_ != Scaling::nearest && SDL_RenderTargetSupported(renderer_)) {
        prescaled_capacity_ = largest_prescale(renderer_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                       prescaled_capacity_.w, prescaled_capacity_.h);
        if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    // Without a render target the picture is scaled linearly in one step.
    if (scaling_ != Scaling::nearest && prescaled_ == nullptr)
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeLinear);
    return true;
}

void Presenter::close_renderer() {
    if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    if (source_ != nullptr) SDL_DestroyTexture(source_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    overlay_texture_ = prescaled_ = source_ = nullptr;
    renderer_ = nullptr;
}

Presenter::~Presenter() {
    close_renderer();
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    SDL_DestroyWindow(window_);
}

void Presenter::show() {
    // Asked for before the window maps, the window manager shows it fullscreen
    // at once, with no window drawn first.
    if (start_fullscreen_ && !shown_once_) {
        fullscreen_wanted_ = true;
        apply_fullscreen();
    }
    shown_once_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    visible_ = true;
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
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(rgba), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;  // the window goes without
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void Presenter::set_overlay(std::string_view text) {
    if (text == overlay_text_) return;
    overlay_text_ = text;
    overlay_scale_ = 0;  // made again at the next draw
    dirty_ = true;
    whole_window_ = true;  // the old note may lie over the bars
}

void Presenter::present(const Surface& screen, const Dac& dac) {
    if (!visible_) return;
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

Box Presenter::picture_box(Size output) const {
    return scaling_ == Scaling::integer ? integer_box(output) : letterbox(output);
}

void Presenter::draw(const Surface& screen, const Dac& dac) {
    if (framebuffer_)
        draw_to_framebuffer(screen, dac);
    else
        draw_with_renderer(screen, dac);
}

void Presenter::draw_to_framebuffer(const Surface& screen, const Dac& dac) {
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (window == nullptr || window->w <= 0 || window->h <= 0) return;
    if (window != last_surface_ || window->w != last_surface_size_.w ||
        window->h != last_surface_size_.h) {
        last_surface_ = window;
        last_surface_size_ = {window->w, window->h};
        whole_window_ = true;
    }
    const Box box = picture_box({window->w, window->h});
    if (box.w <= 0 || box.h <= 0) return;

    // Pixels of another layout are scaled into a surface of this one and
    // converted by SDL on the way into the window.
    SDL_Surface* target = window;
    if (!byte_channels(window->format)) {
        if (staging_ == nullptr || staging_->w != box.w || staging_->h != box.h) {
            if (staging_ != nullptr) SDL_FreeSurface(staging_);
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_RGB888);
            if (staging_ == nullptr) return;
        }
        target = staging_;
    }
    if (whole_window_) SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));

    // Rows the window holds already, under the same palette, are left alone:
    // a held caption costs nothing, a spinning figure only its band.
    scaler_.configure({box.w, box.h}, scaling_);
    const bool everything = whole_window_ || target != window || !drawn_valid_ || dac != drawn_dac_;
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
    auto* pixels = static_cast<std::uint8_t*>(target->pixels) +
                   std::ptrdiff_t(origin_y) * target->pitch + std::ptrdiff_t(origin_x) * 4;
    scaler_.scale_changed(screen, map_colours(dac, target->format), pixels, target->pitch, changed,
                          runs_);
    updates_.clear();
    for (const auto& [first, last] : runs_)
        updates_.push_back({box.x, box.y + first, box.w, last - first});

    if (!overlay_text_.empty()) {
        const int scale = overlay_scale(box.h);
        if (scale != overlay_scale_ || overlay_format_ != target->format->format) {
            const auto map = [&](const std::uint8_t* c) {
                return SDL_MapRGB(target->format, c[0], c[1], c[2]);
            };
            overlay_image_ =
                render_overlay(overlay_text_, scale, map(overlay_ink), map(overlay_paper));
            overlay_scale_ = scale;
            overlay_format_ = target->format->format;
        }
        const Box place = overlay_box({0, 0, box.w, box.h}, overlay_image_.size, scale);
        const int w = std::min(place.w, box.w - place.x);
        const int h = std::min(place.h, box.h - place.y);
        for (int y = 0; y < h && w > 0; ++y)
            std::memcpy(pixels + std::ptrdiff_t(place.y + y) * target->pitch + place.x * 4,
                        overlay_image_.pixels.data() + std::size_t(y) * overlay_image_.size.w,
                        std::size_t(w) * 4);
        if (w > 0 && h > 0) updates_.push_back({box.x + place.x, box.y + place.y, w, h});
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != window) {
        SDL_Rect where{box.x, box.y, box.w, box.h};
        SDL_BlitSurface(target, nullptr, window, &where);
    }

    if (whole_window_)
        SDL_UpdateWindowSurface(window_);
    else if (!updates_.empty())
        SDL_UpdateWindowSurfaceRects(window_, updates_.data(), int(updates_.size()));
    whole_window_ = false;
}

void Presenter::draw_with_renderer(const Surface& screen, const Dac& dac) {
    const std::array<std::uint32_t, 256> colours = rgb_palette(dac);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < surface_height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* from = screen.data() + y * surface_width;
        for (int x = 0; x < surface_width; ++x) row[x] = colours[from[x]];
    }
    SDL_UnlockTexture(source_);

    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const Box box = picture_box({width, height});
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

    if (!overlay_text_.empty()) {
        const int scale = overlay_scale(box.h);
        if (scale != overlay_scale_ || overlay_texture_ == nullptr) {
            const auto argb = [](const std::uint8_t* c) {
                return 0xFF000000u | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
            };
            overlay_image_ =
                render_overlay(overlay_text_, scale, argb(overlay_ink), argb(overlay_paper));
            overlay_scale_ = scale;
            if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
            overlay_texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  overlay_image_.size.w, overlay_image_.size.h);
            if (overlay_texture_ != nullptr)
                SDL_UpdateTexture(overlay_texture_, nullptr, overlay_image_.pixels.data(),
                                  overlay_image_.size.w * 4);
        }
        if (overlay_texture_ != nullptr) {
            const Box place = overlay_box(box, overlay_image_.size, scale);
            const SDL_Rect where{place.x, place.y, place.w, place.h};
            SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &where);
        }
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace vz
