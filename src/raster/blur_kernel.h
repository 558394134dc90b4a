// SPDX-License-Identifier: GPL-3.0-or-later
// The blur pass as whole rows of vectors. Included only by the files that
// instantiate it for one instruction set each; everything here has internal
// linkage so that no copy built for a wider instruction set is shared.
//
// Within a row the pass is one chain through the left neighbour: pixel x is
// g(new[x-1] + up + right + down). Rows above are final when a row starts, so
// only that chain is serial. It is solved as a fixed point: start from a guess
// (the new value above each pixel), then recompute every vector from its left
// neighbour's values of the sweep before until nothing changes. The fixed
// point is unique (pixel 0's left is exact, and each pixel is determined by the
// one before), so it is exactly the sequential walk's row. Each step divides
// the influence of a wrong left value by 4, so a few sweeps settle a row.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "platform/vga.h"

namespace vz {
namespace {

std::uint8_t blurred(const std::uint8_t* p, int o) {
    const unsigned sum =
        unsigned(p[o + surface_width]) + p[o - surface_width] + p[o - 1] + p[o + 1];
    const unsigned mean = sum >> 2;
    return static_cast<std::uint8_t>(mean == 0 ? 0 : mean - 1);
}

// The plain per-pixel walk, over offsets [from, to): p[o-1] and p[o-320] are this
// pass's values, p[o+1] and p[o+320] the previous ones, rows wrap into each other.
void walk(std::uint8_t* p, int from, int to) {
    for (int o = from; o < to; ++o) p[o] = blurred(p, o);
}

// g(l + u + r + d) = max(floor((l + u + r + d) / 4) - 1, 0) in bytes:
// two rounding-up averages give ceil((l + x + 2y) / 4), and with
// x + 2y = u + r + d + 1 that is floor((l + u + r + d) / 4) + 1; a saturating
// subtraction of 2 then gives the result, clamped at 0. With y = avg(r, d)
// (rounded up), x = u + 1 when r + d is even, else u; x fits a byte as long as
// u is at most 254, which holds for every row whose upper neighbour is new.
template <class V, int group>
struct BlurRow {
    using Vec = typename V::Vec;
    static constexpr int count = surface_width / V::width;
    static_assert(count % group == 0);

    // Settles the row a few vectors at a time, each group from the settled end
    // of the one before, so that a group's values stay in registers; each
    // group is stored once settled. Its loads come first, and the groups after
    // it read only their own pixels onwards, so the stores never reach a value
    // that is still to be read. Returns the column from which the caller must
    // walk instead: where some x would not fit a byte (the first row, under a
    // row 0 holding 255), or surface_width when the whole row is done;
    // `dark` tells whether some group was dark. A group still changing after
    // max_sweeps sweeps is left unstored, and its first column returned with
    // `unsettled` set, for the caller to finish the row another way.
    static int run(std::uint8_t* row, bool up_may_be_255, bool& dark, int max_sweeps,
                   bool& unsettled) {
        unsettled = false;
        dark = false;
        const Vec one = V::set1(1);
        const Vec two = V::set1(2);
        Vec previous_group = V::set1(static_cast<char>(row[-1]));
        for (int first = 0; first < count; first += group) {
            Vec up[group], right[group], down[group];
            Vec inputs = V::zero();
#pragma GCC unroll 8
            for (int k = 0; k < group; ++k) {
                const std::uint8_t* at = row + (first + k) * V::width;
                up[k] = V::load(at - surface_width);
                right[k] = V::load(at + 1);  // old values: this group is stored below
                down[k] = V::load(at + surface_width);
                inputs = V::bitor_(inputs, V::bitor_(up[k], V::bitor_(right[k], down[k])));
            }
            std::uint8_t* out = row + first * V::width;
            // Dark neighbours and a left neighbour of at most 7: every sum is
            // below 8, so the whole group is 0.
            if (V::all_zero(inputs) && V::last(previous_group) <= 7) {
#pragma GCC unroll 8
                for (int k = 0; k < group; ++k) V::store(out + k * V::width, V::zero());
                previous_group = V::zero();
                dark = true;
                continue;
            }
            Vec x[group], y[group], p[group];
            Vec overflow = V::zero();
#pragma GCC unroll 8
            for (int k = 0; k < group; ++k) {
                const Vec even = V::andnot(V::bitxor(right[k], down[k]), one);
                if (up_may_be_255)
                    overflow = V::bitor_(
                        overflow,
                        V::bitand_(V::cmpeq(up[k], V::set1(static_cast<char>(0xFF))), even));
                x[k] = V::add(up[k], even);
                y[k] = V::avg(right[k], down[k]);
                p[k] = up[k];
            }
            if (up_may_be_255 && !V::all_zero(overflow)) return first * V::width;
            // Sweeps read only the values of the sweep before, so the vectors
            // of a sweep are independent of one another.
            for (int sweeps = 0;; ++sweeps) {
                if (sweeps == max_sweeps) {
                    unsettled = true;
                    return first * V::width;
                }
                Vec diff = V::zero();
                Vec previous = previous_group;
#pragma GCC unroll 8
                for (int k = 0; k < group; ++k) {
                    const Vec current = p[k];
                    const Vec shifted = V::shift_in(previous, current);
                    p[k] = V::subs(V::avg(V::avg(shifted, x[k]), y[k]), two);
                    diff = V::bitor_(diff, V::bitxor(p[k], current));
                    previous = current;
                }
                if (V::all_zero(diff)) break;
            }
#pragma GCC unroll 8
            for (int k = 0; k < group; ++k) V::store(out + k * V::width, p[k]);
            previous_group = p[group - 1];
        }
        return surface_width;
    }
};

// No way to finish a row but sweeps until it settles.
struct NoClosedForm {};

// Rows in order, each row's left neighbour the last pixel of the row before as
// this pass left it (for row 1, pixel (319, 0), never written). A group's
// sweeps are a chain of dependent steps, which longer groups overlap better;
// shorter groups find dark stretches in smaller pieces. So a row after one
// with no dark group is settled five vectors at a time, else two at a time.
//
// With a finisher C (C::finish(row, from): the closed form of
// blur_closed_form.h), whose cost is the same for any picture, a group that
// has not settled after max_sweeps sweeps hands the rest of its row to it:
// sweeps mostly settle in a few (a picture's dark and dim stretches), but a
// bright, smooth row can take twenty. Its neighbours are much alike, so the
// rows after such a row go to the closed form whole, until every
// closed_rows-th row tries the sweeps again. The first row, whose upper
// neighbours may be 255, always sweeps.
template <class V, class C = NoClosedForm>
void blur_rows(std::uint8_t* p, int max_sweeps = 0, int closed_rows = 0) {
    constexpr bool closes = !std::is_same_v<C, NoClosedForm>;
    bool dark = true;
    int closed_left = 0;  // rows still to go to the closed form whole
    for (int y = 1; y < surface_height - 1; ++y) {
        std::uint8_t* row = p + y * surface_width;
        if constexpr (closes) {
            if (closed_left > 0) {
                --closed_left;
                C::finish(row, 0);
                dark = false;
                continue;
            }
        }
        const int limit = closes && y > 1 ? max_sweeps : -1;
        bool unsettled = false;
        const int from = dark ? BlurRow<V, 2>::run(row, y == 1, dark, limit, unsettled)
                              : BlurRow<V, 5>::run(row, y == 1, dark, limit, unsettled);
        if constexpr (closes) {
            if (unsettled) {
                C::finish(row, from);
                closed_left = closed_rows - 1;
                continue;
            }
        }
        if (from < surface_width) walk(p, y * surface_width + from, (y + 1) * surface_width);
    }
}

}  // namespace
}  // namespace vz
