// SPDX-License-Identifier: GPL-3.0-or-later
// blur_decay's own row code instantiated on vectors that count what it does.
// Included by one file per instruction set, after its target switch, like the
// row code itself.
#pragma once

#include "blur_floor.h"
#include "raster/blur_kernel.h"

namespace vz::bench {
namespace {

// The row code loads a group's neighbours before anything else, moves each
// vector's left neighbours into place once per sweep, and stores every vector
// once, after its sweeps if it is lit, with no sweep if it is dark. A group
// the row code gives up on (a first row under 255s) is neither.
template <class V>
struct Counting : V {
    using Vec = typename V::Vec;
    static inline bool swept = false;  // bench-only tallies of one census at a time
    static inline long shifts = 0;
    static inline long lit_stores = 0;
    static inline long dark_stores = 0;
    static Vec load(const std::uint8_t* p) { return swept = false, V::load(p); }
    static Vec shift_in(Vec previous, Vec current) {
        return swept = true, ++shifts, V::shift_in(previous, current);
    }
    static void store(std::uint8_t* p, Vec v) {
        ++(swept ? lit_stores : dark_stores), V::store(p, v);
    }
};

template <class V>
BlurSweeps counted_pass(Surface& surface) {
    using C = Counting<V>;
    C::swept = false;
    C::shifts = C::lit_stores = C::dark_stores = 0;
    blur_rows<C>(surface.data());
    BlurSweeps sweeps;
    sweeps.vector_bytes = V::width;
    sweeps.passes = 1;
    sweeps.lit_vectors = C::lit_stores;
    sweeps.vector_sweeps = C::shifts;
    sweeps.dark_vectors = C::dark_stores;
    return sweeps;
}

}  // namespace
}  // namespace vz::bench
