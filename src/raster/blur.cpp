/*
 * Picks the blur's vector version at run time, and keeps a per-pixel walk beside it.
 */
#include "raster/blur.h"

#include "raster/blur_kernel.h"
#include "raster/blur_ops_sse2.h"
#include "raster/cpu.h"

namespace vz {

void blur_decay_reference(Surface& surface) {
    walk(surface.data(), surface_width, surface_bytes - surface_width);
}

void blur_decay_sse2(Surface& surface) { blur_rows<Sse2>(surface.data()); }

void blur_decay(Surface& surface) {
#if defined(__x86_64__)
    // Asked first because a processor with AVX-512BW has AVX2 too and would stop there.
    if (has_avx512bw()) return blur_decay_avx512(surface);
    if (has_avx2()) return blur_decay_avx2(surface);
#endif
    blur_decay_sse2(surface);
}

}  // namespace vz
