// SPDX-License-Identifier: GPL-3.0-or-later
// The picture through SDL's renderer, for a GPU: the 320x200 picture as a
// texture, scaled by the GPU (sharp and integer scaling through a whole-number
// prescaled texture, then linearly to the box).
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <memory>
#include <string_view>

#include "platform/sdl/overlay.h"
#include "platform/sdl/window_backend.h"

namespace vz {

// A GL renderer's name (GL_RENDERER) that says the drawing is done by the CPU.
bool is_software_gl(std::string_view renderer);

// True when `renderer`'s work is the CPU's anyway (a software renderer, or GL
// drawn in software), so that the framebuffer is the cheaper way.
bool drawn_in_software(SDL_Renderer* renderer);

class RendererBackend final : public WindowBackend {
public:
    // A renderer for `window`. `automatic`: nothing (and the window touched by
    // GL) when it would draw in software or cannot be made; otherwise throws
    // std::runtime_error when it cannot be made.
    static std::unique_ptr<RendererBackend> open(SDL_Window* window, Scaling scaling,
                                                 bool automatic);
    ~RendererBackend() override;
    RendererBackend(const RendererBackend&) = delete;
    RendererBackend& operator=(const RendererBackend&) = delete;

    void draw(const Surface& screen, const Dac& dac, const OverlayText& overlay,
              bool whole_window) override;
    bool uses_framebuffer() const override { return false; }

private:
    RendererBackend(Scaling scaling) : scaling_(scaling) {}

    Scaling scaling_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;     // 320x200, nearest
    SDL_Texture* prescaled_ = nullptr;  // whole multiples of 320x200, linear
    SDL_Texture* overlay_texture_ = nullptr;
    Size prescaled_capacity_{};
    std::uint64_t overlay_version_ = 0;
    int overlay_scale_ = 0;
};

}  // namespace vz
