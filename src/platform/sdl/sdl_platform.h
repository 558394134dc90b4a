// SPDX-License-Identifier: GPL-3.0-or-later
// The real PC: the VGA as an SDL2 window paced by an emulated retrace, the
// keyboard as scan codes, the OPL2 emulated on the audio device, DOS as the
// process's standard output and exit status.
#pragma once

#include <SDL_events.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/pc_rules.h"
#include "platform/platform.h"
#include "platform/sdl/audio_output.h"
#include "platform/sdl/frame_clock.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/seek_keys.h"
#include "platform/sdl/timeline_overlay.h"
#include "platform/sdl/vga_timeline.h"
#include "platform/sdl/window_keys.h"
#include "platform/sdl/window_settings.h"

namespace vz {

// The machine cannot be made: no display, or SDL refused a window.
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether Wayland can be reached with this XDG_RUNTIME_DIR and WAYLAND_DISPLAY
// (either may be null): a display named by its absolute path, or a runtime
// folder that exists.
bool wayland_reachable(const char* runtime_dir, const char* wayland_display);

// The name docks and window managers know the window by (its X11 class, its
// Wayland app id): the desktop file's, so that they show one icon for both.
inline constexpr const char* window_class = "org.vozizora.vozizora";

// SDL's video subsystem for the lifetime of the platform. Refuses the offscreen
// driver SDL falls back to without a display, unless the user asked for it.
// Settles the way to the window first: an automatic choice made by whoever
// names a render driver (SDL_RENDER_DRIVER), or else by asking in a child
// process whether a GPU draws (gpu_probe.h), so that without one no GL driver
// is ever loaded here.
class SdlVideo {
public:
    explicit SdlVideo(RenderPath asked = RenderPath::automatic);
    RenderPath render_path() const { return render_path_; }
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

private:
    RenderPath render_path_;
};

// Besides passing every key on to the show as its scan code, the window answers
// a few itself (window_keys.h): Space, P or Pause pauses (the frame clock and
// the sound stop, the picture stays), '.' steps one frame while paused, F12 or
// Ctrl+F5 saves the picture on screen as a PNG, M mutes, - and + step the
// volume, Alt+Enter and F11 toggle fullscreen, F1 or H lists the keys over the
// picture until the next key. A short note over the picture says what happened.
// Given a SeekHandler, the arrows, PgUp, PgDn, Home and ',' seek (seek_keys.h):
// the note says where to, and a timeline along the bottom shows it.
//
// A press of Esc is held for the show until it has read it once, however short
// the press and however long the show goes without looking.
class SdlPlatform final : public Platform {
public:
    // How long a note stays over the picture.
    static constexpr Nanos note_time = std::chrono::milliseconds(2000);
    // How long a note about the start (the settings, the sound device) stays.
    static constexpr Nanos announce_time = std::chrono::milliseconds(6000);

    // Makes every buffer the platform uses; throws NoDisplay. The frame clock
    // and the notes take their time from `clock`.
    explicit SdlPlatform(const WindowSettings& settings = {},
                         FrameClock& clock = steady_frame_clock());
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    void set_video_mode(std::uint8_t mode) override;
    void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) override;
    bool retrace_active() override;
    Surface& screen() override { return screen_; }
    std::uint8_t read_scan_code() override;
    void fm_select(std::uint8_t reg) override { latch_.take({BusOp::select, reg}); }
    void fm_data(std::uint8_t value) override {
        if (const auto write = latch_.take({BusOp::data, value}))
            audio_.write(write->first, write->second);
    }
    std::uint8_t fm_status() override;
    std::span<const std::uint8_t, font_bytes> system_font() override;
    void print_text(const char* text) override;
    void exit_program(std::uint8_t status) override;

    std::uint8_t exit_status() const { return exit_status_; }
    // Seeks from the keys, carried out by `handler` (null: the seek keys are
    // only keys). Makes what a seek needs beforehand.
    void set_seek_handler(SeekHandler* handler);
    // A play of the show starts that the window shows from `frame` on, played
    // unseen up to there (seek::play): the frame clock starts again as that
    // frame begins, and a paused window stays paused on it. The sound, set
    // by the handler, starts with frame 1; after a seek elsewhere it glides
    // out and comes back in step from the frame after the one sought.
    void begin_at(std::uint32_t frame);
    // The cause (an errno) of the first write to standard output that failed, or 0.
    int text_error() const { return text_error_; }
    // Shows `text` (lines) over the picture for announce_time, below any note
    // about the start already shown; "" shows nothing.
    void announce(const std::string& text);
    // The window's icon: `size` x `size` pixels of 4 bytes, red first.
    void set_icon(const std::uint8_t* rgba, int size) { presenter_.set_icon(rgba, size); }
    // The sound device named in the settings did not open; the default plays.
    bool audio_device_failed() const { return audio_.named_device_failed(); }
    double audio_latency_seconds() const { return audio_.latency_seconds(); }

    // The viewer's side of the window, as the keys left it.
    bool paused() const { return paused_; }
    bool muted() const { return audio_.muted(); }
    int volume() const { return audio_.volume(); }
    const std::string& note() const { return presenter_.overlay(); }
    // The number of the frame begun last, as the recorder counts them (frames
    // since the mode switch, a seek's frame counted as its own number).
    std::int64_t frames_shown() const { return timeline_.retraces_reported(); }
    // The frame whose picture the window shows.
    std::int64_t frame_on_screen() const { return shown_frame_; }
    // The picture and palette in the window now (its notes not included).
    const Surface& shown_picture() const { return presenter_.shown(); }
    const Dac& shown_palette() const { return presenter_.shown_dac(); }
    const TimelineBar& timeline_bar() const { return presenter_.timeline(); }
    // The file the last F12 wrote, "" before any.
    const std::string& last_picture() const { return last_picture_; }
    bool uses_framebuffer() const { return presenter_.uses_framebuffer(); }
    bool fullscreen() const { return presenter_.fullscreen_wanted(); }

private:
    void pump_events();
    void request_quit();
    void handle_key(const SDL_KeyboardEvent& key);
    void act(WindowAction action);
    void set_paused(bool paused);
    void save_picture();
    void note(const std::string& text);
    void seek(WindowAction action);
    // Leaves the show for the seek the keys asked for, if any.
    void leave_for_seek();
    // After a seek: the chip set up for the next frame, and set once it begins.
    void follow_with_sound();

    FrameClock& clock_;
    SdlVideo video_;
    Presenter presenter_;
    AudioOutput audio_;
    VgaTimeline timeline_;
    Surface screen_{};
    Dac dac_{};
    static constexpr std::uint8_t escape_press = 0x01;
    std::uint8_t scan_code_ = 0;
    bool escape_latched_ = false;  // pressed since the show last read the keyboard
    bool showing_keys_ = false;
    bool line_open_ = false;  // the text printed last did not end a line
    int text_error_ = 0;
    bool quit_ = false;
    bool paused_ = false;
    Nanos note_until_{};
    std::int64_t shown_frame_ = 0;  // the frame whose picture the window shows
    std::string last_picture_;
    RegisterLatch latch_;
    std::uint8_t exit_status_ = 0;
    SeekHandler* seeker_ = nullptr;
    ShowOutline outline_;
    std::uint32_t seek_wanted_ = 0;         // asked for by the keys; 0: none
    std::uint32_t seek_begins_ = 0;         // the frame a seek's play shows first, until it does
    bool played_ = false;                   // a play has begun before: a seek
    bool window_up_ = false;                // in mode 13h
    bool sound_wanted_ = false;             // the sound has not come back since the last seek
    std::unique_ptr<FmChip::State> drone_;  // the chip as frame drone_frame_ begins
    std::uint32_t drone_frame_ = 0;         // 0: none waiting
    Nanos bar_until_{};
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
};

}  // namespace vz
