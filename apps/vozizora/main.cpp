// SPDX-License-Identifier: GPL-3.0-or-later
// The show in a window, with its FM drone. Ends on Esc, on closing the window,
// or at the end, with ".done.". The command line and the saved settings choose
// only how the window shows and sounds; the show itself is always the same.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "command_line.h"
#include "driver/demo.h"
#include "files/shown_name.h"
#include "files/standard_streams.h"
#include "platform/sdl/sdl_platform.h"
#include "settings_file.h"
#include "window_icon.h"
#include "window_seeks.h"

namespace {

using vz::window::CommandLine;
using vz::window::program;

// What the window says at the start about the settings file: the first few
// problems, one a line. Started from a menu, the viewer sees no standard error.
std::string settings_note(const std::vector<std::string>& warnings) {
    constexpr std::size_t shown = 3;
    std::string note;
    for (std::size_t i = 0; i < warnings.size() && i < shown; ++i) {
        if (i > 0) note += '\n';
        note += "settings: ";
        note += warnings[i];
    }
    if (warnings.size() > shown) {
        note += "\n... and ";
        note += std::to_string(warnings.size() - shown);
        note += " more";
    }
    return note;
}

// Saves the settings asked for; a sound device that did not open is not saved
// (the one saved before stays).
int save(const std::optional<std::string>& path, vz::WindowSettings settings,
         const vz::WindowSettings& saved, const vz::SdlPlatform* platform) {
    if (!path) {
        std::fprintf(stderr, "%s: --save-settings: neither XDG_CONFIG_HOME nor HOME is set\n",
                     program);
        return 2;
    }
    if (platform != nullptr && platform->audio_device_failed()) {
        std::fprintf(stderr, "%s: --save-settings: the sound device did not open; not saved\n",
                     program);
        settings.audio_device = saved.audio_device;
    }
    std::string error;
    if (!vz::window::save_settings(*path, settings, error)) {
        std::fprintf(stderr, "%s: --save-settings: %s\n", program, error.c_str());
        return 2;
    }
    std::fprintf(stderr, "%s: settings saved in %s\n", program,
                 vz::files::shown_name(*path).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard output must not be
    // taken by the settings file or the GPU check's pipe and get ".done.".
    vz::files::reopen_closed_standard_streams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto path = vz::window::settings_path();
    vz::window::LoadedSettings saved;
    if (path) saved = vz::window::load_settings(*path);

    const CommandLine line = vz::window::parse_command_line(args, saved.settings);
    switch (line.action) {
        case CommandLine::Action::help:
        case CommandLine::Action::version:
            // A full disk or a closed output is a failure, not a help shown.
            if (std::fputs(line.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
                std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                             std::strerror(errno));
                return 2;
            }
            return 0;
        case CommandLine::Action::error:
            std::fprintf(stderr, "%s: %s (see --help)\n", program, line.text.c_str());
            return 2;
        case CommandLine::Action::play:
            break;
    }
    for (const std::string& warning : saved.warnings)
        std::fprintf(stderr, "%s: %s: %s\n", program, vz::files::shown_name(*path).c_str(),
                     warning.c_str());

    // Before the window and its sound device open: the show's writes take a
    // headless play, which would otherwise hold up the drone's start.
    auto seeks = std::make_unique<vz::window::WindowSeeks>();
    std::unique_ptr<vz::SdlPlatform> platform;
    std::string no_window;
    try {
        platform = std::make_unique<vz::SdlPlatform>(line.settings);
    } catch (const std::runtime_error& error) {
        no_window = error.what();
    }
    // After the window is made, so that a sound device is saved only once it opened.
    if (line.save_settings) {
        if (const int status = save(path, line.settings, saved.settings, platform.get()))
            return status;
    }
    if (!platform) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program, no_window.c_str());
        return 1;
    }
    if (const auto icon = vz::window::window_icon())
        platform->set_icon(icon->rgba.data(), icon->size);
    platform->announce(settings_note(saved.warnings));
    vz::window::play_with_seeks(*platform, *seeks, line.start);
    // ".done." that could not be written is a failure, as for --help.
    if (const int cause = platform->text_error()) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                     std::strerror(cause));
        return 2;
    }
    return platform->exit_status();
}
