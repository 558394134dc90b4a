#include "bump/bump.h"

namespace vz {

namespace {

struct Gradient {
    std::uint16_t gx;
    std::uint16_t gy;
};

// Every difference of two heights wraps to a byte first; what is built from the
// bytes then wraps as a 16-bit word, like the rest of the index arithmetic.
template <GradientVariant variant>
Gradient gradient(std::uint8_t left, std::uint8_t right, std::uint8_t up, std::uint8_t down) {
    const auto horizontal = static_cast<std::uint8_t>(right - left);
    const auto vertical = static_cast<std::uint8_t>(down - up);
    const auto negated_left = static_cast<std::uint8_t>(-left);
    if constexpr (variant == GradientVariant::plain) {
        return {horizontal, vertical};
    } else if constexpr (variant == GradientVariant::high_bytes) {
        return {static_cast<std::uint16_t>(horizontal << 8),
                static_cast<std::uint16_t>(vertical << 8)};
    } else if constexpr (variant == GradientVariant::split_x) {
        // Two bytes formed apart, with no borrow from the low into the high one.
        return {static_cast<std::uint16_t>((right << 8) | negated_left), vertical};
    } else {
        return {negated_left, vertical};
    }
}

template <GradientVariant variant>
void shade(BumpState& bump, const Surface& heights, const LightMap& light_map,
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
            const Gradient g = gradient<variant>(row[x - 1], row[x + 1],
                                                 row[x - surface_width], row[x + surface_width]);
            dx = static_cast<std::uint16_t>(x - bump.light_x);
            nx = static_cast<std::uint16_t>(g.gx - dx + 128);
            ny = static_cast<std::uint16_t>(g.gy - dy + 128);
            // A column part outside 0..255 carries into or borrows from the row part.
            const auto index = static_cast<std::uint16_t>(ny * 256 + nx);
            out[x] = light_map[index];
        }
    }
    bump.x = surface_width - 1;
    bump.j = surface_height - 3;
    bump.dx = dx;
    bump.dy = dy;
    bump.nx = nx;
    bump.ny = ny;
}

}  // namespace

void bump_shade(BumpState& bump, GradientVariant variant, const Surface& heights,
                const LightMap& light_map, Surface& screen) {
    switch (variant) {
        case GradientVariant::plain:
            return shade<GradientVariant::plain>(bump, heights, light_map, screen);
        case GradientVariant::high_bytes:
            return shade<GradientVariant::high_bytes>(bump, heights, light_map, screen);
        case GradientVariant::split_x:
            return shade<GradientVariant::split_x>(bump, heights, light_map, screen);
        case GradientVariant::left_only:
            return shade<GradientVariant::left_only>(bump, heights, light_map, screen);
    }
}

}  // namespace vz
