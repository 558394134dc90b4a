// The drawing operations as the act scripts call them: on the show's own
// drawing target, pen, layout and font.
#pragma once

#include <cstdint>

#include "driver/show.h"
#include "driver/clock.h"
#include "raster/blur.h"
#include "vector/warrior.h"

namespace vz {

inline void clear_target(Show& show) { show.kernels.clear_target(show.raster); }
inline void present(Show& show) { show.kernels.present(show.raster, show.platform.screen()); }
inline void blur_decay(Show& show) { show.kernels.blur_decay(*show.raster.draw_target); }
inline void draw_text(Show& show, const char* text, std::uint16_t offset) {
    show.kernels.draw_text(show.raster, show.layout, show.font, text, offset);
}
inline void hold(Show& show, std::uint16_t n) { hold(show.platform, n); }
inline void wait_retrace(Show& show) { wait_retrace(show.platform); }
inline bool escape_pressed(Show& show) { return escape_pressed(show.platform); }
// The figure one spin step further: its points, then the 16 segments between them.
inline void draw_warrior(Show& show) {
    show.kernels.draw_warrior_points(show.spin, show.raster, show.warrior_outline);
    show.kernels.draw_warrior_lines(show.raster, show.line, show.warrior_outline);
}

}  // namespace vz
