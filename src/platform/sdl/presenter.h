// The window the VGA picture appears in: the screen memory through the DAC,
// letterboxed at 4:3 and scaled as the viewer chose (sharp-bilinear unless
// told otherwise). The window starts hidden; the mode switch to 13h shows it
// and the one back to text mode takes it down.
//
// Two ways to the window. With a GPU, SDL's renderer: the 320x200 picture as a
// texture, scaled by the GPU. Where GL is drawn in software (llvmpipe on a VM,
// a remote desktop, Xvfb) every copy the GPU would do costs the CPU, so the
// picture goes straight into the window's framebuffer, scaled in one pass.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/geometry.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/window_settings.h"
#include "platform/sdl/x11_fullscreen.h"
#include "platform/vga.h"

namespace vz {

// A GL renderer's name (GL_RENDERER) that says the drawing is done by the CPU.
bool is_software_gl(std::string_view renderer);

class Presenter {
public:
    // Needs the video subsystem; throws std::runtime_error when there is no window.
    explicit Presenter(const WindowSettings& settings = {});
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void show();
    void hide();
    // Draws the picture unless it is the one already shown and the window has
    // not been exposed or resized since.
    void present(const Surface& screen, const Dac& dac);
    // Draws the picture shown last again, if anything asked for it.
    void redraw();
    void invalidate() { dirty_ = whole_window_ = true; }
    // Asks for fullscreen or back; the last of a burst of asks is carried out
    // by apply_fullscreen, without waiting for the window to change.
    void toggle_fullscreen() { fullscreen_wanted_ = !fullscreen_wanted_; }
    void apply_fullscreen();
    bool fullscreen_wanted() const { return fullscreen_wanted_; }
    // A note over the picture until replaced; "" takes it away.
    void set_overlay(std::string_view text);
    const std::string& overlay() const { return overlay_text_; }

    // The window's icon: `size` x `size` pixels of 4 bytes, red first.
    void set_icon(const std::uint8_t* rgba, int size);

    // What the window shows: the picture and its palette as last presented.
    const Surface& shown() const { return shown_; }
    const Dac& shown_dac() const { return shown_dac_; }
    bool uses_framebuffer() const { return framebuffer_; }

private:
    void create_window(Size size);
    bool open_renderer(bool automatic);
    void close_renderer();
    Box picture_box(Size output) const;
    void draw(const Surface& screen, const Dac& dac);
    void draw_to_framebuffer(const Surface& screen, const Dac& dac);
    void draw_with_renderer(const Surface& screen, const Dac& dac);
    void leave_fullscreen();

    SDL_Window* window_ = nullptr;
    Scaling scaling_ = Scaling::sharp;
    bool start_fullscreen_ = false;
    bool fullscreen_wanted_ = false;
    bool fullscreen_applied_ = false;
    std::unique_ptr<X11Fullscreen> x11_fullscreen_;  // on X11; SDL's own elsewhere
    bool framebuffer_ = false;

    // The renderer's way.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;     // 320x200, nearest
    SDL_Texture* prescaled_ = nullptr;  // whole multiples of 320x200, linear
    SDL_Texture* overlay_texture_ = nullptr;
    Size prescaled_capacity_{};

    // The framebuffer's way.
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

    std::string overlay_text_;
    OverlayImage overlay_image_;
    int overlay_scale_ = 0;
    std::uint32_t overlay_format_ = 0;

    Surface shown_{};
    Dac shown_dac_{};
    bool dirty_ = true;
    bool whole_window_ = true;  // bars and all, not just the picture
    bool visible_ = false;
    bool shown_once_ = false;
};

}  // namespace vz
