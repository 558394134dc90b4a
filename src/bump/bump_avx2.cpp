// SPDX-License-Identifier: GPL-3.0-or-later
// The bump shader's row code built for AVX2, whose vectors hold twice the
// indices: x86-64 only, called where the processor runs AVX2.
#include "bump/bump.h"
#include "bump/shade_kernel.h"

namespace vz {

namespace {

template <GradientVariant variant>
struct Avx2 {
    [[gnu::target("avx2")]] static void run(BumpState& bump, const Surface& heights,
                                            const LightMap& light_map, Surface& screen) {
        shade_body<variant>(bump, heights, light_map, screen);
    }
};

}  // namespace

void bump_shade_avx2(BumpState& bump, GradientVariant variant, const Surface& heights,
                     const LightMap& light_map, Surface& screen) {
    by_variant<Avx2>(variant, bump, heights, light_map, screen);
}

}  // namespace vz
