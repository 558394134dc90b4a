// SPDX-License-Identifier: GPL-3.0-or-later
// The surface-wide kernels that have a fast version beside their plain
// reference, as a table in the show's record: one table for each instruction
// set the program is built for, and one of the references, so that the whole
// show can be played on any of them (the benchmarks and the tests compare
// them). Every call of a kernel goes through a table; kernels with one version
// are called directly.
#pragma once

#include "bump/bump.h"
#include "bump/field.h"
#include "driver/isa.h"
#include "raster/blur.h"
#include "raster/raster.h"

namespace vz {

struct Kernels {
    void (*zero_target)(Raster&);
    void (*copy_target)(const Raster&, Surface&);
    void (*soften_and_darken)(Surface&);
    void (*field_heights)(FieldState&, Raster&);
    void (*light_heights)(BumpState&, GradientVariant, const Surface&, const LightMap&, Surface&);
};

// The fast kernels for `isa`, which must be built (built_isas).
const Kernels& kernels_for(Isa isa);

// The blur of `isa` with its closed-form finish tuned (blur.h), or null where
// its blur has none: for the tests that hand it rows early and the benchmarks.
using TunedBlur = void (*)(Surface&, int max_sweeps, int closed_rows);
TunedBlur tuned_blur_for(Isa isa);

inline constexpr Kernels reference_kernels{
    .zero_target = clear_target_reference,
    .copy_target = present_reference,
    .soften_and_darken = blur_decay_reference,
    .field_heights = render_field_reference,
    .light_heights = bump_shade_reference,
};

}  // namespace vz
