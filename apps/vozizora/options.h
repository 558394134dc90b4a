// The window program's command line and the settings file that remembers it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/window_settings.h"

namespace vz::window {

inline constexpr const char* program = "vozizora";

struct CommandLine {
    enum class Action { play, help, version, error };
    Action action = Action::play;
    WindowSettings settings;
    bool save_settings = false;
    std::string text;  // the help for help, the one-line mistake for error
    std::string usage;
};

// The command line `args` (without the program name) over `saved`, the
// settings remembered from before. Checks everything before a window opens.
CommandLine parse_command_line(const std::vector<std::string>& args, const WindowSettings& saved);

// Where the settings live: $XDG_CONFIG_HOME/vozizora/vozizora.conf, or
// ~/.config/... when XDG_CONFIG_HOME is unset or not an absolute path.
// Nothing when neither that nor HOME gives a place.
std::optional<std::string> settings_path();

// The settings in `text`, one "key = value" a line, '#' starting a comment line;
// the keys are the long options' names. A mistake sets `error` (with the line
// number) and gives nothing.
std::optional<WindowSettings> parse_settings(const std::string& text, std::string& error);
// Every setting that differs from the defaults, in the form parse_settings reads.
std::string format_settings(const WindowSettings& settings);

// The saved settings; the defaults when there is no file. A file that cannot
// be read or parsed sets `error` naming it.
std::optional<WindowSettings> load_settings(const std::string& path, std::string& error);
// Writes the file (and its folders), complete or not at all.
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error);

}  // namespace vz::window
