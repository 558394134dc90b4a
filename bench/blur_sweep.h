// SPDX-License-Identifier: GPL-3.0-or-later
// One sweep of the blur over any vector type with the byte operations of the
// pass's row code. Included by one file per instruction set, after its target
// switch.
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace vz::bench {
namespace {

// The pass's formula, g(l + u + r + d) = max(floor(sum / 4) - 1, 0), as the
// row code forms it: two rounding-up averages and a saturating subtraction,
// with every neighbour loaded from the old surface (derived in
// src/raster/blur_kernel.h).
template <class V>
void sweep(const std::uint8_t* in, std::uint8_t* out) {
    using Vec = typename V::Vec;
    const Vec one = V::set1(1);
    const Vec two = V::set1(2);
    for (int o = surface_width; o < surface_bytes - surface_width; o += V::width) {
        const Vec up = V::load(in + o - surface_width);
        const Vec left = V::load(in + o - 1);
        const Vec right = V::load(in + o + 1);
        const Vec down = V::load(in + o + surface_width);
        const Vec even = V::andnot(V::bitxor(right, down), one);
        V::store(out + o,
                 V::subs(V::avg(V::avg(left, V::add(up, even)), V::avg(right, down)), two));
    }
}
static_assert((surface_bytes - 2 * surface_width) % 64 == 0, "whole vectors of every width");

}  // namespace
}  // namespace vz::bench
