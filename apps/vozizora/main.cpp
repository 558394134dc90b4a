// The show in a window, with its FM drone. Reads no command line, files or
// settings; ends on Esc, on closing the window, or at the end, with ".done.".
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "driver/demo.h"
#include "platform/sdl/sdl_platform.h"

int main() {
    std::unique_ptr<vz::SdlPlatform> platform;
    try {
        platform = std::make_unique<vz::SdlPlatform>();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "vozizora: cannot open a window: %s\n", error.what());
        return 1;
    }
    auto show = std::make_unique<vz::Show>(*platform);
    vz::demo_main(*show);
    return platform->exit_status();
}
