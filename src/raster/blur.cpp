// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/blur.h"

#include "raster/blur_kernel.h"
#include "raster/blur_ops_sse2.h"

namespace vz {

void blur_decay_reference(Surface& surface) {
    // These bounds keep reads one row away inside the surface.
    walk(surface.data(), surface_width, surface_bytes - surface_width);
}

// Without a finisher the sweep limit is -1, never reached: sweeps run until nothing changes.
void blur_decay_sse2(Surface& surface) { blur_rows<Sse2>(surface.data()); }

}  // namespace vz
