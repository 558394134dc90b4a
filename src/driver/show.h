// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the show keeps, in one record: a fresh Show is a fresh machine state.
#pragma once

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "driver/kernels.h"
#include "platform/platform.h"
#include "raster/raster.h"
#include "text/text.h"
#include "vector/line.h"
#include "vector/spin.h"
#include "vector/warrior.h"

namespace vz {

// `Show show{platform};` gives a fresh show; every member starts at its initial value.
struct Show {
    Platform& platform;
    Raster raster{};
    TextLayout layout{};
    Font font{};
    SpinState spin{};
    LineState line{};
    WarriorOutline warrior_outline{};
    FieldState field{};
    LightMap light_map{};
    LightMapState light{};
    BumpState bump{};
    GradientVariant gradient_variant = GradientVariant::plain;
    // The kernels for the chosen instruction set; reference_kernels: the plain walks.
    Kernels kernels = kernels_for(chosen_isa());
};

}  // namespace vz
