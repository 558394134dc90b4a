// The surface-wide kernels the acts call, as a table in the show's record, so
// that the whole show can be played on the plain references as well as on the
// production kernels (the benchmarks and the tests compare the two).
#pragma once

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "raster/blur.h"
#include "raster/raster.h"
#include "text/text.h"
#include "vector/dot_cloud.h"
#include "vector/warrior.h"

namespace vz {

struct Kernels {
    void (*clear_target)(Raster&);
    void (*present)(const Raster&, Surface&);
    void (*blur_decay)(Surface&);
    void (*draw_text)(Raster&, const TextLayout&, const Font&, const char*, std::uint16_t);
    void (*draw_warrior_points)(SpinState&, Raster&, WarriorOutline&);
    void (*draw_warrior_lines)(Raster&, LineState&, const WarriorOutline&);
    void (*draw_dot_cloud)(SpinState&, Raster&);
    void (*render_field)(FieldState&, Raster&);
    void (*bump_shade)(BumpState&, GradientVariant, const Surface&, const LightMap&, Surface&);
    void (*build_light_map)(LightMap&, LightMapState&);
};

inline constexpr Kernels production_kernels{
    clear_target,        present,        blur_decay,   draw_text,       draw_warrior_points,
    draw_warrior_lines,  draw_dot_cloud, render_field, bump_shade,      build_light_map,
};

// Lines and the dot cloud have no faster version: they are their own reference.
inline constexpr Kernels reference_kernels{
    clear_target_reference, present_reference,   blur_decay_reference,
    draw_text_reference,    draw_warrior_points_reference,
    draw_warrior_lines,     draw_dot_cloud,      render_field_reference,
    bump_shade_reference,   build_light_map_reference,
};

}  // namespace vz
