// SPDX-License-Identifier: GPL-3.0-or-later
// The bump shader's row code, written once: included by the files that build
// it for one instruction set each (bump.cpp, bump_avx2.cpp). Everything here
// has internal linkage, so that no copy built for a wider set is shared.
#pragma once

#include <cstdint>
#include <cstring>

#include "bump/bump.h"

namespace vz {
namespace {

struct Gradient {
    std::uint16_t gx;
    std::uint16_t gy;
};

// Every difference of two heights wraps to a byte first; what is built from the
// bytes then wraps as a 16-bit word, like the rest of the index arithmetic.
struct Differences {
    std::uint8_t horizontal;    // right - left
    std::uint8_t vertical;      // down - up
    std::uint8_t negated_left;  // -left
};

Differences differences(std::uint8_t left, std::uint8_t right, std::uint8_t up, std::uint8_t down) {
    return {static_cast<std::uint8_t>(right - left), static_cast<std::uint8_t>(down - up),
            static_cast<std::uint8_t>(-left)};
}

template <GradientVariant variant>
Gradient gradient(std::uint8_t left, std::uint8_t right, std::uint8_t up, std::uint8_t down) {
    const auto [horizontal, vertical, negated_left] = differences(left, right, up, down);
    if constexpr (variant == GradientVariant::plain) {
        return {horizontal, vertical};
    } else if constexpr (variant == GradientVariant::high_bytes) {
        return {static_cast<std::uint16_t>(horizontal << 8),
                static_cast<std::uint16_t>(vertical << 8)};
    } else if constexpr (variant == GradientVariant::split_x) {
        // Two bytes formed apart, with no borrow from the low into the high one.
        return {static_cast<std::uint16_t>(right * 256 + negated_left), vertical};
    } else {
        return {negated_left, vertical};
    }
}

// The gradient's share of the index, (gy + row part) * 256 + gx + column part
// in 16 bits: only gy's low byte survives the shift, and gx's bytes fold into
// a byte added above the column part and one added at it. The same sum as
// the gradient's, with every variant a byte add or two, so that each vectorises
// as cheaply as the plain one.
struct IndexBytes {
    std::uint8_t high;  // added to the row part, then shifted up a byte
    std::uint8_t low;   // added to the column part
};

template <GradientVariant variant>
IndexBytes index_bytes(std::uint8_t left, std::uint8_t right, std::uint8_t up, std::uint8_t down) {
    const auto [horizontal, vertical, negated_left] = differences(left, right, up, down);
    if constexpr (variant == GradientVariant::plain) {
        return {vertical, horizontal};
    } else if constexpr (variant == GradientVariant::high_bytes) {
        return {horizontal, 0};  // gy << 8 is shifted out of the index whole
    } else if constexpr (variant == GradientVariant::split_x) {
        return {static_cast<std::uint8_t>(vertical + right), negated_left};
    } else {
        return {vertical, negated_left};
    }
}

void leave_last_pixel(BumpState& bump, std::uint16_t dx, std::uint16_t dy, std::uint16_t nx,
                      std::uint16_t ny) {
    bump.x = surface_width - 1;
    bump.j = surface_height - 3;
    bump.dx = dx;
    bump.dy = dy;
    bump.nx = nx;
    bump.ny = ny;
}

// A row at a time: first every index of the row, in a loop of plain 16-bit
// arithmetic the compiler vectorises, then the lookups.
template <GradientVariant variant>
[[gnu::always_inline]] inline void shade_body(BumpState& bump, const Surface& heights,
                                              const LightMap& light_map, Surface& screen) {
    const std::uint8_t* f = heights.data();
    std::uint8_t* s = screen.data();
    std::uint16_t column_part[surface_width];  // 128 - dx for each column
    for (int x = 0; x < surface_width; ++x)
        column_part[x] = static_cast<std::uint16_t>(128 - (x - bump.light_x));
    std::uint16_t index[surface_width];
    for (int j = 0; j < surface_height - 2; ++j) {
        const auto row_part = static_cast<std::uint16_t>(128 - (j - bump.light_y));
        const std::uint8_t* row = f + surface_width * (j + 1);
        std::uint8_t* out = s + surface_width * (j + 1);
        for (int x = 0; x < surface_width; ++x) {
            const IndexBytes b = index_bytes<variant>(
                row[x - 1], row[x + 1], row[x - surface_width], row[x + surface_width]);
            const auto high = static_cast<std::uint8_t>(b.high + row_part);
            index[x] = static_cast<std::uint16_t>((high << 8) + b.low + column_part[x]);
        }
        // Four indices a load and eight entries a store: the lookups are what
        // the loop waits on, so every other memory access is kept from them.
        for (int x = 0; x < surface_width; x += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, index + x, 8);
            std::memcpy(&b, index + x + 4, 8);
            std::uint64_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= std::uint64_t{light_map[(a >> (16 * i)) & 0xFFFF]} << (8 * i);
            for (int i = 0; i < 4; ++i)
                v |= std::uint64_t{light_map[(b >> (16 * i)) & 0xFFFF]} << (8 * i + 32);
            std::memcpy(out + x, &v, 8);
        }
    }
    // The record's working words as the last pixel, (319, 198), left them.
    const std::uint8_t* last = f + surface_width * (surface_height - 2) + surface_width - 1;
    const Gradient g =
        gradient<variant>(last[-1], last[1], last[-surface_width], last[surface_width]);
    const auto dx = static_cast<std::uint16_t>(surface_width - 1 - bump.light_x);
    const auto dy = static_cast<std::uint16_t>(surface_height - 3 - bump.light_y);
    leave_last_pixel(bump, dx, dy, static_cast<std::uint16_t>(g.gx - dx + 128),
                     static_cast<std::uint16_t>(g.gy - dy + 128));
}

template <template <GradientVariant> class Shader>
void by_variant(GradientVariant variant, BumpState& bump, const Surface& heights,
                const LightMap& light_map, Surface& screen) {
    switch (variant) {
        case GradientVariant::plain:
            return Shader<GradientVariant::plain>::run(bump, heights, light_map, screen);
        case GradientVariant::high_bytes:
            return Shader<GradientVariant::high_bytes>::run(bump, heights, light_map, screen);
        case GradientVariant::split_x:
            return Shader<GradientVariant::split_x>::run(bump, heights, light_map, screen);
        case GradientVariant::left_only:
            return Shader<GradientVariant::left_only>::run(bump, heights, light_map, screen);
    }
}

}  // namespace
}  // namespace vz
