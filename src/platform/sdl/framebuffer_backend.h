// SPDX-License-Identifier: GPL-3.0-or-later
// The picture straight into the window's framebuffer, scaled on the CPU in one
// pass. Where GL is drawn in software (llvmpipe on a VM, a remote desktop,
// Xvfb) every copy a GPU would do costs the CPU: this way there is one.
#pragma once

#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/sdl/overlay.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/window_backend.h"

namespace vz {

class FramebufferBackend final : public WindowBackend {
public:
    // Throws std::runtime_error when the window has no framebuffer.
    FramebufferBackend(SDL_Window* window, Scaling scaling);
    ~FramebufferBackend() override;
    FramebufferBackend(const FramebufferBackend&) = delete;
    FramebufferBackend& operator=(const FramebufferBackend&) = delete;

    void draw(const Surface& screen, const Dac& dac, const OverlayText& overlay,
              bool whole_window) override;
    bool uses_framebuffer() const override { return true; }

private:
    SDL_Window* window_;
    Scaling scaling_;
    PictureScaler scaler_;
    SDL_Surface* staging_ = nullptr;  // for a window whose pixels are not 8-bit RGB channels
    SDL_Surface* last_surface_ = nullptr;
    Size last_surface_size_{};
    // What the framebuffer holds, so that only changed rows are drawn again.
    Surface drawn_{};
    Dac drawn_dac_{};
    bool drawn_valid_ = false;
    std::vector<std::pair<int, int>> runs_;
    std::vector<SDL_Rect> updates_;
    OverlayImage overlay_image_;
    std::uint64_t overlay_version_ = 0;
    int overlay_scale_ = 0;
    std::uint32_t overlay_format_ = 0;
};

}  // namespace vz
