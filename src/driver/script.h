// SPDX-License-Identifier: GPL-3.0-or-later
// The operations as the act scripts call them: on the show's own drawing
// target, pen, layout and font, and through the show's kernel table where a
// kernel has several versions. The acts call kernels only through here.
#pragma once

#include <cstdint>

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "driver/clock.h"
#include "driver/show.h"
#include "text/text.h"
#include "vector/dot_cloud.h"
#include "vector/warrior.h"

namespace vz {

inline void clear_target(Show& show) { show.kernels.zero_target(show.raster); }
inline void present(Show& show) { show.kernels.copy_target(show.raster, show.platform.screen()); }
inline void blur_decay(Show& show) { show.kernels.soften_and_darken(*show.raster.draw_target); }
inline void draw_text(Show& show, const char* text, std::uint16_t offset) {
    draw_text(show.raster, show.layout, show.font, text, offset);
}
inline void hold(Show& show, std::uint16_t n) { hold(show.platform, n); }
inline void wait_retrace(Show& show) { wait_retrace(show.platform); }
inline bool escape_pressed(Show& show) { return escape_pressed(show.platform); }
// The figure one spin step further: its points, then the 16 segments between them.
inline void draw_warrior(Show& show) {
    draw_warrior_points(show.spin, show.raster, show.warrior_outline);
    draw_warrior_lines(show.raster, show.line, show.warrior_outline);
}
inline void draw_dot_cloud(Show& show) { draw_dot_cloud(show.spin, show.raster); }
inline void build_light_map(Show& show) { build_light_map(show.light_map, show.light); }
inline void render_field(Show& show) { show.kernels.field_heights(show.field, show.raster); }
// Lights the drawing target's heights onto the screen.
inline void bump_shade(Show& show) {
    show.kernels.light_heights(show.bump, show.gradient_variant, *show.raster.draw_target,
                               show.light_map, show.platform.screen());
}

}  // namespace vz
