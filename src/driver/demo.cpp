// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/demo.h"

#include "driver/abort.h"
#include "sound/drone.h"

namespace vz {

namespace {

// ".done." with the '$' that ends a DOS string.
constexpr char exit_message[] = {0x2E, 0x64, 0x6F, 0x6E, 0x65, 0x2E, 0x24, 0};

}  // namespace

void shutdown(Platform& platform) {
    opl_silence(platform);
    platform.set_video_mode(0x03);
    platform.print_text(exit_message);
    platform.exit_program(0);
}

void demo_main(Show& show) {
    Platform& platform = show.platform;
    try {
        opl_silence(platform);
        show.raster.draw_target = &show.raster.main_surface;
        platform.set_video_mode(0x13);
        start_drone(platform);
        act_one(show);
        act_two(show);
        act_three(show);
        act_four(show);
    } catch (const ShowAborted&) {
        // Esc: the rest of the show is skipped and shutdown runs in full.
    }
    shutdown(platform);
}

}  // namespace vz
