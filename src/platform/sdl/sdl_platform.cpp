// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fm/fm_state.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/scan_codes.h"
#include "platform/sdl/screenshot.h"
#include "platform/sdl/window_keys.h"
#include "platform/system_font_data.h"

namespace vz {

namespace {

// Set by SIGINT and SIGTERM; the show sees it as Esc at its next test.
volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void on_quit_signal(int) { quit_signalled = 1; }

// A poll-wait sleeps until this long before the retrace and spins the rest, so
// that it neither burns a core nor wakes up late.
constexpr Nanos spin_margin = std::chrono::microseconds(250);

void install(int signal, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // A second signal ends the process the ordinary way, should the show not.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, &previous);
}

}  // namespace

bool wayland_reachable(const char* runtime_dir, const char* wayland_display) {
    if (wayland_display != nullptr && wayland_display[0] == '/') return true;
    struct stat folder {};
    return runtime_dir != nullptr && runtime_dir[0] == '/' && stat(runtime_dir, &folder) == 0 &&
           S_ISDIR(folder.st_mode);
}

namespace {

// Every video driver SDL has that it could pick itself, Wayland left out, as
// the comma-separated list SDL_HINT_VIDEODRIVER takes.
std::string video_drivers_but_wayland() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        // Never SDL's own choice, or refused below anyway.
        if (name == "wayland" || name == "offscreen" || name == "dummy" || name == "evdev")
            continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

}  // namespace

namespace {

RenderPath resolve_render_path(RenderPath asked) {
    if (asked != RenderPath::automatic) return asked;
    const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
    if (driver != nullptr && *driver != '\0')
        return SDL_strcasecmp(driver, "software") == 0 ? RenderPath::framebuffer
                                                       : RenderPath::renderer;
    // Still automatic with a GPU: should the renderer draw in software after
    // all, the presenter takes the framebuffer.
    return probe_gpu() == GpuProbe::gpu ? RenderPath::automatic : RenderPath::framebuffer;
}

}  // namespace

SdlVideo::SdlVideo(RenderPath path) {
    // A reader that went away must not kill the show at ".done.".
    std::signal(SIGPIPE, SIG_IGN);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Read by SDL as its video starts; a class the user set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", window_class, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", window_class, 0);
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool chosen = asked != nullptr && *asked != '\0';
    // Probed without a runtime folder, libwayland prints "XDG_RUNTIME_DIR is
    // invalid or not set" before anything of ours; it could not connect anyway,
    // so SDL is given every other driver it would try.
    const bool skip_wayland =
        !chosen && !wayland_reachable(SDL_getenv("XDG_RUNTIME_DIR"), SDL_getenv("WAYLAND_DISPLAY"));
    if (skip_wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, video_drivers_but_wayland().c_str());
    render_path_ = resolve_render_path(path);
    const int status = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (skip_wayland) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (status != 0) {
        if (skip_wayland)
            throw NoDisplay(std::string("no display found (") + SDL_GetError() +
                            "; Wayland needs XDG_RUNTIME_DIR)");
        throw NoDisplay(SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!chosen && driver != nullptr && std::strcmp(driver, "offscreen") == 0) {
        SDL_Quit();
        throw NoDisplay("no display found (SDL fell back to its offscreen driver)");
    }
}

SdlVideo::~SdlVideo() { SDL_Quit(); }

SdlPlatform::SdlPlatform(const WindowSettings& settings, FrameClock& clock)
    : clock_(clock),
      video_(settings.render_path),
      presenter_(settings, video_.render_path()),
      audio_(settings.audio_device, settings.volume, settings.muted) {
    // Sleeps end within microseconds of their time, not the default 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    quit_signalled = 0;  // a signal that ended an earlier show in this process
    install(SIGINT, previous_int_);
    install(SIGTERM, previous_term_);
    timeline_.restart(clock_.now());
    if (audio_.named_device_failed())
        announce("sound device '" + *settings.audio_device + "' not found: the default plays");
}

SdlPlatform::~SdlPlatform() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
}

void SdlPlatform::set_video_mode(std::uint8_t mode) {
    if (mode == 0x13 && seek_begins_ != 0) {
        // A seek's play: a fresh machine, drawn unseen until its frame begins;
        // the window keeps the picture it shows.
        screen_.fill(0);
        if (!window_up_) presenter_.show();
        window_up_ = true;
        return;
    }
    window_up_ = mode == 0x13;
    if (mode == 0x13) {
        screen_.fill(0);
        presenter_.show();
        pump_events();
        timeline_.restart(clock_.now());
        presenter_.present(screen_, dac_);
        shown_frame_ = 0;
    } else {
        presenter_.hide();
        pump_events();
    }
}

void SdlPlatform::load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) {
    load_dac_entries(dac_, start_index, count, components);
}

bool SdlPlatform::retrace_active() {
    const bool sought = seek_begins_ != 0;
    if (sought) {
        // The seek's frame begins now, and the pace goes on from it.
        timeline_.restart_at(clock_.now(), seek_begins_, paused_);
        seek_begins_ = 0;
    }
    // Paused, the show waits here, inside its frame; the window still answers.
    while (timeline_.paused()) {
        pump_events();
        leave_for_seek();
        presenter_.redraw();
        if (timeline_.paused()) SDL_WaitEventTimeout(nullptr, 20);
    }
    const Nanos now = clock_.now();
    const VgaTimeline::Poll poll = timeline_.poll(now);
    if (poll.began) {
        pump_events();
        // Before the picture: the frame a seek leaves is never shown.
        leave_for_seek();
        if (drone_frame_ != 0 && drone_frame_ == frames_shown()) {
            audio_.restore(*drone_, true);
            drone_frame_ = 0;
        }
        if (sought && sound_wanted_ && frames_shown() == 1 && !quit_) {
            // The drone's first state is at hand: the sound starts with the picture.
            seeker_->drone_at(1, *drone_);
            audio_.restore(*drone_, audio_.hushed());
            sound_wanted_ = false;
        }
        presenter_.present(screen_, dac_);
        shown_frame_ = frames_shown();
        if (sound_wanted_) follow_with_sound();
        // A step ends as its frame begins (a seek's note stays).
        if (timeline_.paused() && !sought)
            note("paused at frame " + std::to_string(frames_shown()));
    }
    if (!poll.active) {
        // Only the wait for the retrace polls: nothing happens until it begins.
        const Nanos wake = timeline_.next_retrace(now) - spin_margin;
        if (wake > clock_.now()) clock_.sleep_until(wake);
    }
    return poll.active;
}

std::uint8_t SdlPlatform::read_scan_code() {
    if (quit_signalled) request_quit();
    if (escape_latched_) {
        // Read once; from the next read on, whatever followed the press.
        escape_latched_ = false;
        return escape_press;
    }
    return scan_code_;
}

void SdlPlatform::request_quit() {
    // Esc, held: no later key can take the way out back. A paused show must
    // run on to see it.
    quit_ = true;
    scan_code_ = 0x01;
    set_paused(false);
}

void SdlPlatform::note(const std::string& text) {
    showing_keys_ = false;
    presenter_.set_overlay(text);
    note_until_ = clock_.now() + note_time;
}

void SdlPlatform::announce(const std::string& text) {
    if (text.empty()) return;
    const std::string& shown = presenter_.overlay();
    note(shown.empty() ? text : shown + "\n" + text);
    note_until_ = clock_.now() + announce_time;
}

void SdlPlatform::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    const Nanos now = clock_.now();
    if (paused)
        timeline_.pause(now);
    else
        timeline_.resume(now);
    audio_.set_paused(paused);
    if (paused)
        note("paused at frame " + std::to_string(frames_shown()));
    else
        note("playing");
}

void SdlPlatform::set_seek_handler(SeekHandler* handler) {
    seeker_ = handler;
    if (handler == nullptr) return;
    outline_ = handler->outline();
    if (!drone_) drone_ = std::make_unique<FmChip::State>();
}

void SdlPlatform::begin_at(std::uint32_t frame) {
    seek_wanted_ = 0;
    drone_frame_ = 0;
    seek_begins_ = frame;
    sound_wanted_ = seeker_ != nullptr;
    // The machine as the show finds it at power-on: whatever the show left
    // unloaded of the palette is the same as in an uninterrupted play.
    dac_.fill(0);
    latch_ = RegisterLatch{};
    // At the very start there is no sound to glide out of.
    if (played_) audio_.hush();
    played_ = true;
}

void SdlPlatform::seek(WindowAction action) {
    // Once Esc has ended the show there is nothing to seek in.
    if (seeker_ == nullptr || quit_) return;
    // Several seeks in one look at the keys add up, and cost one replay.
    const std::uint32_t from =
        seek_wanted_ != 0 ? seek_wanted_ : std::uint32_t(std::max<std::int64_t>(shown_frame_, 1));
    const std::optional<std::uint32_t> target = seek_target(outline_, action, from);
    if (!target) return;
    seek_wanted_ = *target;
    note(seeker_->moment_note(*target));
    presenter_.set_timeline({*target, outline_});
    bar_until_ = note_until_;
}

void SdlPlatform::leave_for_seek() {
    if (seek_wanted_ == 0) return;
    const std::uint32_t frame = seek_wanted_;
    seek_wanted_ = 0;
    if (quit_) return;  // Esc came after it: the show ends instead
    seeker_->leave_for(frame);
}

void SdlPlatform::follow_with_sound() {
    // Until the chip's states reach this far, the picture goes on alone.
    const std::uint32_t next = std::uint32_t(shown_frame_ + 1);
    if (quit_ || !seeker_->drone_ready(next)) return;
    seeker_->drone_at(next, *drone_);
    drone_frame_ = next;
    sound_wanted_ = false;
}

void SdlPlatform::save_picture() {
    std::string error;
    const auto path = save_screenshot(pictures_folder(std::getenv), shown_frame_,
                                      presenter_.shown(), presenter_.shown_dac(), error);
    if (!path) {
        std::fprintf(stderr, "vozizora: the picture was not saved: %s\n", error.c_str());
        note("picture not saved");
        return;
    }
    last_picture_ = *path;
    std::fprintf(stderr, "vozizora: saved %s\n", path->c_str());
    // The whole path: a viewer started from a menu has no other way to find it.
    note("saved " + *path);
}

void SdlPlatform::handle_key(const SDL_KeyboardEvent& key) {
    const std::optional<WindowAction> action = window_action(key);
    if (showing_keys_ && key.repeat == 0) {
        // Any key takes the list away, and does nothing else but end the show.
        showing_keys_ = false;
        presenter_.set_overlay("");
        if (action != WindowAction::resume) return;
    }
    if (action) act(*action);
}

void SdlPlatform::act(WindowAction action) {
    switch (action) {
        case WindowAction::toggle_fullscreen:
            presenter_.toggle_fullscreen();
            break;
        case WindowAction::toggle_pause:
            set_paused(!paused_);
            break;
        case WindowAction::resume:
            set_paused(false);  // the show ends at its next test
            break;
        case WindowAction::step:
            if (paused_) timeline_.step(clock_.now());
            break;
        case WindowAction::save_picture:
            save_picture();
            break;
        case WindowAction::toggle_mute:
            audio_.set_muted(!audio_.muted());
            note(audio_.muted() ? "muted" : "sound on");
            break;
        case WindowAction::volume_down:
        case WindowAction::volume_up:
            audio_.set_volume(audio_.volume() +
                              (action == WindowAction::volume_down ? -volume_step : volume_step));
            note("volume " + std::to_string(audio_.volume()) + "%" +
                 (audio_.muted() ? ", muted" : ""));
            break;
        case WindowAction::show_keys:
            presenter_.set_overlay(window_keys_help());
            showing_keys_ = true;
            break;
        case WindowAction::step_back:
            if (paused_) seek(action);
            break;
        case WindowAction::seek_back:
        case WindowAction::seek_forward:
        case WindowAction::seek_back_little:
        case WindowAction::seek_forward_little:
        case WindowAction::previous_act:
        case WindowAction::next_act:
        case WindowAction::to_start:
            seek(action);
            break;
    }
}

void SdlPlatform::pump_events() {
    if (quit_signalled) request_quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                request_quit();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    request_quit();
                else
                    presenter_.invalidate();
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                presenter_.invalidate();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_KeyboardEvent& key = event.key;
                const bool pressed = event.type == SDL_KEYDOWN;
                if (pressed) handle_key(key);
                const auto code = key_event_code(key.keysym.scancode, pressed);
                if (code && !quit_) scan_code_ = *code;
                // A tap shorter than the stretch between two of the show's
                // Esc tests would otherwise be gone before it looks.
                if (code == escape_press) escape_latched_ = true;
                break;
            }
            default:
                break;
        }
    }
    // Once per pump, so that a burst of toggles costs one request at most.
    presenter_.apply_fullscreen();
    const Nanos now = clock_.now();
    if (!showing_keys_ && !presenter_.overlay().empty() && now >= note_until_)
        presenter_.set_overlay("");
    if (presenter_.timeline().frame != 0 && now >= bar_until_) presenter_.set_timeline({});
}

std::uint8_t SdlPlatform::fm_status() { return opl2_idle_status; }

std::span<const std::uint8_t, font_bytes> SdlPlatform::system_font() {
    return std::span<const std::uint8_t, font_bytes>(vga_font_866);
}

void SdlPlatform::print_text(const char* text) {
    std::string_view left = dos_text(text);
    if (!left.empty()) line_open_ = left.back() != '\n';
    while (!left.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, left.data(), left.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            // The show goes on to its end; the caller reports the loss.
            if (text_error_ == 0) text_error_ = errno;
            return;
        }
        left.remove_prefix(std::size_t(written));
    }
}

void SdlPlatform::exit_program(std::uint8_t status) {
    // On a terminal the shell's prompt starts a line of its own; a file or a
    // pipe gets the show's text exactly.
    if (line_open_ && isatty(STDOUT_FILENO) == 1) print_text("\n");
    exit_status_ = status;
    audio_.finish();
}

}  // namespace vz
