// The window the VGA picture appears in: the screen memory through the DAC,
// letterboxed at 4:3 and scaled sharp-bilinear. The window starts hidden; the
// mode switch to 13h shows it and the one back to text mode takes it down.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/geometry.h"
#include "platform/vga.h"

namespace vz {

using Dac = std::array<std::uint8_t, dac_components>;

class Presenter {
public:
    // Needs the video subsystem; throws std::runtime_error when there is no window.
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void show();
    void hide();
    // Draws the picture unless it is the one already shown and the window has
    // not been exposed or resized since.
    void present(const Surface& screen, const Dac& dac);
    void invalidate() { dirty_ = true; }
    void toggle_fullscreen();

private:
    void draw(const Surface& screen, const Dac& dac);
    void leave_fullscreen();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;     // 320x200, nearest
    SDL_Texture* prescaled_ = nullptr;  // whole multiples of 320x200, linear
    Size prescaled_capacity_{};
    Surface shown_{};
    Dac shown_dac_{};
    bool dirty_ = true;
    bool visible_ = false;
};

}  // namespace vz
