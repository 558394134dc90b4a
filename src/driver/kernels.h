// The surface-wide kernels that have a fast version beside their plain
// reference, as a table in the show's record, so that the whole show can be
// played on the references as well as on the production kernels (the
// benchmarks and the tests compare the two). Kernels with one version are
// called directly.
#pragma once

#include "bump/bump.h"
#include "bump/field.h"
#include "raster/blur.h"
#include "raster/raster.h"

namespace vz {

struct Kernels {
    void (*clear_target)(Raster&);
    void (*present)(const Raster&, Surface&);
    void (*blur_decay)(Surface&);
    void (*render_field)(FieldState&, Raster&);
    void (*bump_shade)(BumpState&, GradientVariant, const Surface&, const LightMap&, Surface&);
};

inline constexpr Kernels production_kernels{
    .clear_target = clear_target,
    .present = present,
    .blur_decay = blur_decay,
    .render_field = render_field,
    .bump_shade = bump_shade,
};

inline constexpr Kernels reference_kernels{
    .clear_target = clear_target_reference,
    .present = present_reference,
    .blur_decay = blur_decay_reference,
    .render_field = render_field_reference,
    .bump_shade = bump_shade_reference,
};

}  // namespace vz
