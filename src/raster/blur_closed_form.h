// SPDX-License-Identifier: GPL-3.0-or-later
// The rest of a blur row in a fixed number of steps, whatever the picture: the
// row code's fallback where a group's sweeps do not settle soon. Included by
// the files built for AVX2 or wider, after their target switch, with that
// set's byte operations as V (the row code's plus shift<n>, gt_bits and
// select64); internal linkage, one copy per file.
//
// A pixel is f_x(left) = max(floor((left + c[x] - 4) / 4), 0) with
// c[x] = up + right + down, all known before the row starts. Four steps
// compose in closed form:
//   p[x] = max(floor((p[x-4] + S[x]) / 256), M[x]),
//   S[x] = sum over k < 4 of 4^k (c[x-3+k] - 4),   M[x] = f_x(f_x-1(f_x-2(0))),
// and as p[x-4] < 256 it moves the quotient by at most one: p[x] is either
// lo = max(floor(S / 256), M) or hi = max(floor(S / 256) + 1, M), hi exactly
// when p[x-4] + (S mod 256) >= 256. Whether p[x-4] is its own lo or hi is the
// same question four places back, so the choices form four interleaved carry
// chains (generate: even lo[x-4] carries; propagate: hi[x-4] would), which one
// multi-word addition per chain resolves for the whole row at once.
//
// In bytes: lo is the four steps from 0 and hi the four steps from 255, each
// step the row code's max(floor((l + u + r + d) / 4) - 1, 0); from 255 the
// steps give hi where S mod 256 > 0 and lo where it is 0, which is right too,
// as nothing carries in there. That needs every upper neighbour at most 254:
// every row below the first (the pass never writes 255).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/vga.h"

namespace vz {
namespace {

constexpr int closed_words = surface_width / 64;
static_assert(surface_width % 64 == 0);

// Carry into each bit of one chain, from word `first` on: the chain's bits of
// `propagate` and `generate` (generate within propagate), every other bit
// passing a carry on.
void chain_carries(int first, const std::uint64_t* generate, const std::uint64_t* propagate,
                   std::uint64_t chain_bits, std::uint64_t* out) {
    unsigned char carry = 0;
    for (int w = first; w < closed_words; ++w) {
        const std::uint64_t a = (propagate[w] & chain_bits) | ~chain_bits;
        const std::uint64_t b = generate[w] & chain_bits;
        unsigned long long sum;
        carry = _addcarry_u64(carry, a, b, &sum);
        const std::uint64_t carry_in = sum ^ a ^ b;
        out[w] |= (b | (a & carry_in)) & chain_bits;
    }
}

template <class V>
typename V::Vec times4(typename V::Vec v) {
    const typename V::Vec twice = V::add(v, v);
    return V::add(twice, twice);
}

// Pixels [from, surface_width) of a row below the first, from a left
// neighbour row[from - 1] that is already this pass's; from is a multiple of
// 32 (a vector of the row code). The pixels before it are left as they are.
template <class V>
void closed_form_row_from(std::uint8_t* row, int from) {
    using Vec = typename V::Vec;
    static_assert(64 % V::width == 0);
    alignas(64) std::uint8_t lo[surface_width], hi[surface_width];
    std::uint64_t generate[closed_words], propagate[closed_words], carries[closed_words]{};
    const std::uint8_t* up = row - surface_width;
    const std::uint8_t* down = row + surface_width;
    const int first_word = from / 64;
    const Vec one = V::set1(1), two = V::set1(2), all = V::set1(char(255)),
              offset = V::set1(char(172));
    Vec x_before = V::zero(), y_before = V::zero(), c_before = V::zero(), lo_before = V::zero(),
        hi_before = V::zero();
    // A word of carry bits at a time, its vectors unrolled, so that the bits
    // gather in registers. Each vector's neighbours to the left are moved in
    // from the vector before in registers: loads across recent stores would
    // wait for them. What the first word holds before from + 4 is replaced below.
    for (int word = first_word; word < closed_words; ++word) {
        std::uint64_t generates = 0, propagates = 0;
#pragma GCC unroll 4
        for (int at = 0; at < 64; at += V::width) {
            const int o = 64 * word + at;
            const Vec u = V::load(up + o), r = V::load(row + o + 1), d = V::load(down + o);
            const Vec x0 = V::add(u, V::andnot(V::bitxor(r, d), one)), y0 = V::avg(r, d);
            const Vec c0 = V::add(V::add(u, r), d);
            const Vec xs[4] = {V::template shift<3>(x_before, x0),
                               V::template shift<2>(x_before, x0),
                               V::template shift<1>(x_before, x0), x0};
            const Vec ys[4] = {V::template shift<3>(y_before, y0),
                               V::template shift<2>(y_before, y0),
                               V::template shift<1>(y_before, y0), y0};
            Vec low = V::zero(), high = all;
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                low = V::subs(V::avg(V::avg(low, xs[k]), ys[k]), two);
                high = V::subs(V::avg(V::avg(high, xs[k]), ys[k]), two);
            }
            // S mod 256 by Horner's rule, wrapping in bytes; the carry needs more than 255 - it.
            Vec rest = c0;
            rest = V::add(times4<V>(rest), V::template shift<1>(c_before, c0));
            rest = V::add(times4<V>(rest), V::template shift<2>(c_before, c0));
            rest = V::add(times4<V>(rest), V::template shift<3>(c_before, c0));
            const Vec room = V::bitxor(V::add(rest, offset), all);
            generates |= V::gt_bits(V::template shift<4>(lo_before, low), room) << at;
            propagates |= V::gt_bits(V::template shift<4>(hi_before, high), room) << at;
            V::store(lo + o, low);
            V::store(hi + o, high);
            x_before = x0, y_before = y0, c_before = c0, lo_before = low, hi_before = high;
        }
        generate[word] = generates;
        propagate[word] = propagates;
    }
    // The first word before from as it stands; the four pixels from there
    // step by step from the left neighbour, settling the chains' first links:
    // each of the next four carries where that exact value would.
    const int start = 64 * first_word;
    for (int x = start; x < from; ++x) lo[x] = hi[x] = row[x];
    int left = row[from - 1];
    const int bit = from - start;
    std::uint64_t exact_carries = 0;
    for (int k = 0; k < 4; ++k) {
        const int x = from + k;
        left = std::max((left + up[x] + row[x + 1] + down[x]) / 4 - 1, 0);
        lo[x] = hi[x] = std::uint8_t(left);
        // S[x + 4] mod 256 + 172, from c[x + 1 .. x + 4].
        const auto c = [&](int at) { return unsigned(up[at] + row[at + 1] + down[at]); };
        const unsigned s = (c(x + 1) + 4 * c(x + 2) + 16 * c(x + 3) + 64 * c(x + 4) + 172) & 0xFF;
        if (unsigned(left) > 255 - s) exact_carries |= std::uint64_t{1} << (bit + 4 + k);
    }
    const std::uint64_t settled = (std::uint64_t{1} << (bit + 8)) - 1;  // bit + 8 <= 40
    generate[first_word] = (generate[first_word] & ~settled) | exact_carries;
    propagate[first_word] = (propagate[first_word] & ~settled) | exact_carries;
    for (int chain = 0; chain < 4; ++chain)
        chain_carries(first_word, generate, propagate, std::uint64_t{0x1111111111111111} << chain,
                      carries);
    // A pixel is hi where the pixel four places back carries into it.
    for (int w = first_word; w < closed_words; ++w)
        V::select64(carries[w], lo + 64 * w, hi + 64 * w, row + 64 * w);
}

}  // namespace
}  // namespace vz
