// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/clock.h"

#include "driver/abort.h"

namespace vz {

// Frame timing by busy polling; hold pairs each wait with an Esc test that leaves by exception.
void wait_retrace(Platform& platform) {
    // Without this loop, two calls within one retrace would count it twice.
    while (platform.retrace_active()) {}
    while (!platform.retrace_active()) {}
}

bool escape_pressed(Platform& platform) { return platform.read_scan_code() == 0x01; }

void abort_show() { throw ShowAborted{}; }

void hold(Platform& platform, std::uint16_t n) {
    // With n 0, Esc goes untested.
    for (std::uint16_t i = 0; i < n; ++i) {
        wait_retrace(platform);
        if (escape_pressed(platform)) abort_show();
    }
}

}  // namespace vz
