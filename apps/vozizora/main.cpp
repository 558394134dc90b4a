// The show in a window, with its FM drone. Ends on Esc, on closing the window,
// or at the end, with ".done.". The command line and the saved settings choose
// only how the window shows and sounds; the show itself is always the same.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "driver/demo.h"
#include "options.h"
#include "platform/sdl/sdl_platform.h"

namespace {

using vz::window::CommandLine;
using vz::window::program;

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto path = vz::window::settings_path();
    std::string file_error;
    std::optional<vz::WindowSettings> saved;
    if (path) saved = vz::window::load_settings(*path, file_error);

    const CommandLine line =
        vz::window::parse_command_line(args, saved.value_or(vz::WindowSettings{}));
    switch (line.action) {
        case CommandLine::Action::help:
        case CommandLine::Action::version:
            std::fputs(line.text.c_str(), stdout);
            return 0;
        case CommandLine::Action::error:
            std::fprintf(stderr, "%s: %s\n%s", program, line.text.c_str(), line.usage.c_str());
            return 2;
        case CommandLine::Action::play:
            break;
    }
    if (!saved) {
        std::fprintf(stderr, "%s: settings: %s\n", program, file_error.c_str());
        return 2;
    }
    if (line.save_settings) {
        std::string error;
        if (!path) {
            std::fprintf(stderr, "%s: --save-settings: neither XDG_CONFIG_HOME nor HOME is set\n",
                         program);
            return 2;
        }
        if (!vz::window::save_settings(*path, line.settings, error)) {
            std::fprintf(stderr, "%s: --save-settings: %s\n", program, error.c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: settings saved in %s\n", program, path->c_str());
    }

    std::unique_ptr<vz::SdlPlatform> platform;
    try {
        platform = std::make_unique<vz::SdlPlatform>(line.settings);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program, error.what());
        return 1;
    }
    auto show = std::make_unique<vz::Show>(*platform);
    vz::demo_main(*show);
    return platform->exit_status();
}
