// SPDX-License-Identifier: GPL-3.0-or-later
#include "bump/bump.h"

#include "bump/shade_kernel.h"

namespace vz {

namespace {

// The plain per-pixel walk: one gradient, one index and one lookup a pixel.
template <GradientVariant variant>
void shade_reference(BumpState& bump, const Surface& heights, const LightMap& light_map,
                     Surface& screen) {
    const std::uint8_t* f = heights.data();
    std::uint8_t* s = screen.data();
    // The record ends up holding the working words of the last pixel shaded.
    std::uint16_t dx = 0, dy = 0, nx = 0, ny = 0;
    for (std::uint16_t j = 0; j < surface_height - 2; ++j) {
        dy = static_cast<std::uint16_t>(j - bump.light_y);
        // Row j + 1; the neighbours' offsets run on through the row ends, and stay
        // within 0..63999 because the first and last rows are never shaded.
        const std::uint8_t* row = f + surface_width * (j + 1);
        std::uint8_t* out = s + surface_width * (j + 1);
        for (std::uint16_t x = 0; x < surface_width; ++x) {
            const Gradient g = gradient<variant>(row[x - 1], row[x + 1], row[x - surface_width],
                                                 row[x + surface_width]);
            dx = static_cast<std::uint16_t>(x - bump.light_x);
            nx = static_cast<std::uint16_t>(g.gx - dx + 128);
            ny = static_cast<std::uint16_t>(g.gy - dy + 128);
            // A column part outside 0..255 carries into or borrows from the row part.
            const auto index = static_cast<std::uint16_t>(ny * 256 + nx);
            out[x] = light_map[index];
        }
    }
    leave_last_pixel(bump, dx, dy, nx, ny);
}

// The row code for the baseline: x86-64's SSE2, or WebAssembly's vectors.
template <GradientVariant variant>
struct Baseline {
    static void run(BumpState& bump, const Surface& heights, const LightMap& light_map,
                    Surface& screen) {
        shade_body<variant>(bump, heights, light_map, screen);
    }
};

template <GradientVariant variant>
struct Reference {
    static constexpr auto run = shade_reference<variant>;
};

}  // namespace

void bump_shade_baseline(BumpState& bump, GradientVariant variant, const Surface& heights,
                         const LightMap& light_map, Surface& screen) {
    by_variant<Baseline>(variant, bump, heights, light_map, screen);
}

void bump_shade_reference(BumpState& bump, GradientVariant variant, const Surface& heights,
                          const LightMap& light_map, Surface& screen) {
    by_variant<Reference>(variant, bump, heights, light_map, screen);
}

}  // namespace vz
