// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line, over the settings saved before.
#pragma once

#include <cstdint>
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
    std::uint32_t start = 1;  // the first frame shown (--start)
    std::string text;         // the help for help, the one-line mistake for error
};

// The command line `args` (without the program name) over `saved`, the
// settings remembered from before. Checks everything before a window opens.
CommandLine parse_command_line(const std::vector<std::string>& args, const WindowSettings& saved);

}  // namespace vz::window
