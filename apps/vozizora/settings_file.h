// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file that remembers the window's options between starts: one
// "key = value" a line, '#' starting a comment line, the keys being the long
// options' names. Whatever the file holds, the program starts: a line it
// cannot use is skipped with a warning, a file it cannot use is one warning
// and the defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/window_settings.h"

namespace vz::window {

// Larger than any file --save-settings writes by far; a bigger one is not ours.
inline constexpr std::size_t max_settings_bytes = 64 * 1024;

// A device name that asks for the system's default device.
inline constexpr const char* default_device_name = "default";

struct LoadedSettings {
    WindowSettings settings;
    std::vector<std::string> warnings;  // one line each, naming neither program nor file
};

// One setting by its option's name ("volume", "audio-device"), as the command
// line and the file give it. A mistake sets `error`, naming the option, and
// leaves `settings` as it was.
bool apply_setting(WindowSettings& settings, const std::string& key, const std::string& value,
                   std::string& error);

// Where the settings live: $XDG_CONFIG_HOME/vozizora/vozizora.conf, or
// ~/.config/... when XDG_CONFIG_HOME is unset or not an absolute path.
// Nothing when neither that nor HOME gives a place.
std::optional<std::string> settings_path();

// The settings in `text`; a bad line is skipped with a warning naming its number.
LoadedSettings parse_settings(const std::string& text);
// Every setting that differs from the defaults, in the form parse_settings reads.
std::string format_settings(const WindowSettings& settings);

// The saved settings: the defaults when there is no file. Only a regular file
// of at most max_settings_bytes is read (a FIFO, a device or a folder is one
// warning and the defaults, and never blocks).
LoadedSettings load_settings(const std::string& path);
// Writes the file (and its folders), complete or not at all. Refuses values
// that the file could not hold on one line (control characters).
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error);

}  // namespace vz::window
