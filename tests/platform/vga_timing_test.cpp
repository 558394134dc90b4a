// The frame rate the captures keep and the beam the window follows are the
// VGA's own: both must agree with mode 13h's timing in platform/vga.h. Checked
// when this file compiles.
#include "capture/timing.h"
#include "platform/sdl/vga_timeline.h"
#include "platform/vga.h"

namespace vz {

static_assert(capture::frame_rate_num == vga::frame_rate_num &&
              capture::frame_rate_den == vga::frame_rate_den);
static_assert(dot_clock_hz == vga::dot_clock_hz && dots_per_frame == vga::dots_per_frame);
}  // namespace vz
