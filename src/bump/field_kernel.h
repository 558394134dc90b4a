// SPDX-License-Identifier: GPL-3.0-or-later
// The field's code, written once: included by the files that build it for one
// instruction set each (field.cpp, field_avx2.cpp). Everything here has
// internal linkage, so that no copy built for a wider set is shared.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bump/field.h"
#include "platform/vga.h"
#include "raster/rounding.h"

namespace vz {
namespace {

std::int64_t rounded(double v) { return static_cast<std::int64_t>(rounded_bits(v) & 0xFFFFFFFF); }

// The height of one pixel from the column's and the row's exact terms.
std::int16_t height(double column_wave, double row_wave) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(rounded(column_wave + row_wave)));
}

// pi/2 in three parts, the first two with trailing zero bits so that n times
// them is exact for |n| < 2^20.
constexpr double half_pi_1 = 0x1.921fb544p+0;
constexpr double half_pi_2 = 0x1.0b4611a6p-34;
constexpr double half_pi_3 = 0x1.3198a2e037073p-69;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// Four doubles and four 64-bit integers as GCC vector extensions: plain code
// that compiles to whatever vectors the function's target has.
using Doubles = double __attribute__((vector_size(32)));
using Words = std::int64_t __attribute__((vector_size(32)));
using Halves = std::int32_t __attribute__((vector_size(32)));
using Ints = std::int32_t __attribute__((vector_size(16)));

// sin and cos of four arguments. After the reduction a = r + n pi/2 with
// |r| <= pi/4 (and a little), sin(a) and cos(a) are +-sin(r) and +-cos(r) by
// the quadrant n. The series of r run to r^13 and r^14, a truncation below
// 1e-13: the terms need far less than double precision, only to stay well
// inside half a step of 2^-24 (63.5 * 1e-13 is some 1e-4 steps).
[[gnu::always_inline]] inline void sin_cos(const Doubles& a, Doubles& sine, Doubles& cosine) {
    const Doubles shifted = a * two_over_pi + round_shift;
    const Words quadrant = __builtin_bit_cast(Words, shifted);
    const Doubles n = shifted - round_shift;
    const Doubles r = ((a - n * half_pi_1) - n * half_pi_2) - n * half_pi_3;
    const Doubles z = r * r;
    Doubles p = z * (1.0 / 6227020800.0) - 1.0 / 39916800.0;  // 1/13!, -1/11!
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    const Words s = __builtin_bit_cast(Words, r + (r * z) * p);
    Doubles q = z * (-1.0 / 87178291200.0) + 1.0 / 479001600.0;  // -1/14!, 1/12!
    q = q * z - 1.0 / 3628800.0;
    q = q * z + 1.0 / 40320.0;
    q = q * z - 1.0 / 720.0;
    q = q * z + 1.0 / 24.0;
    q = q * z - 0.5;
    const Words c = __builtin_bit_cast(Words, 1.0 + z * q);
    // Odd quadrants swap the two; the sine's sign flips in quadrants 2 and 3,
    // the cosine's in 1 and 2.
    const Words odd = -(quadrant & 1);
    const Words sin_sign = (quadrant & 2) << 62;
    const Words cos_sign = ((quadrant + 1) & 2) << 62;
    sine = __builtin_bit_cast(Doubles, ((c & odd) | (s & ~odd)) ^ sin_sign);
    cosine = __builtin_bit_cast(Doubles, ((s & odd) | (c & ~odd)) ^ cos_sign);
}

// round(v * amplitude * 2^24) for four values, into out[0..3].
[[gnu::always_inline]] inline void store_scaled(const Doubles& v, double amplitude,
                                                std::int32_t* out) {
    const Doubles scaled = ((v * amplitude) * 16777216.0) + round_shift;
    const auto halves = __builtin_bit_cast(Halves, scaled);
    const Ints lows = __builtin_shufflevector(halves, halves, 0, 2, 4, 6);
    std::memcpy(out, &lows, sizeof lows);
}

// The terms from sin and cos at multiples of 8k and at 0..7 times k, by
// sin(a + b) = sin a cos b + cos a sin b and cos(a + b) = cos a cos b - sin a sin b:
// a few products' roundings (some 1e-16) on top of the series'.
[[gnu::always_inline]] inline void wave_terms_body(double k, double amplitude,
                                                   std::int32_t* columns, std::int32_t* rows) {
    constexpr int coarse = surface_width / 8;  // rows need only the first 25
    Doubles fine_sin[2], fine_cos[2];
    for (int h = 0; h < 2; ++h) {
        const double i = 4 * h;
        sin_cos(Doubles{i, i + 1, i + 2, i + 3} * k, fine_sin[h], fine_cos[h]);
    }
    alignas(32) double coarse_sin[coarse], coarse_cos[coarse];
    for (int j = 0; j < coarse; j += 4) {
        const double x = 8 * j;
        Doubles s, c;
        sin_cos(Doubles{x, x + 8, x + 16, x + 24} * k, s, c);
        std::memcpy(coarse_sin + j, &s, sizeof s);
        std::memcpy(coarse_cos + j, &c, sizeof c);
    }
    for (int j = 0; j < coarse; ++j)
        for (int h = 0; h < 2; ++h)
            store_scaled(coarse_sin[j] * fine_cos[h] + coarse_cos[j] * fine_sin[h], amplitude,
                         columns + 8 * j + 4 * h);
    for (int j = 0; j < surface_height / 8; ++j)
        for (int h = 0; h < 2; ++h)
            store_scaled(coarse_cos[j] * fine_cos[h] - coarse_sin[j] * fine_sin[h], amplitude,
                         rows + 8 * j + 4 * h);
}

// The frame's terms are built from the approximations while |i * k| stays
// small (below 1300, where the arguments' own roundings stay near 1e-13), and
// the heights stay within what a byte holds.
bool waves_apply(double k, double amplitude) {
    return std::abs(k) <= 4.0 && std::abs(amplitude) <= 63.5;
}

// Per-pixel heights from exact terms, evaluated once per column and per row.
void render_exact(double k, double amplitude, std::uint8_t* out) {
    alignas(32) std::array<double, surface_width> column_wave;
    for (int x = 0; x < surface_width; ++x) column_wave[x] = std::sin(x * k) * amplitude;
    for (int y = 0; y < surface_height; ++y) {
        const double row_wave = std::cos(y * k) * amplitude;
        std::uint8_t* row = out + y * surface_width;
        for (int x = 0; x < surface_width; ++x)
            row[x] = static_cast<std::uint8_t>(127 + height(column_wave[x], row_wave));
    }
}

// The sum of a column's and a row's scaled terms, (column + row) >> 24, is the
// pixel's stored height (see render_field) wherever the sum's 24 fraction bits
// do not lie within two steps of 2^24 (a half). The 32-bit sums are formed in
// 16-bit lanes: top byte of the column, plus the row's, plus the carry out of
// the fractions, which the top 16 of the column's fraction bits decide against
// the row's threshold unless they equal it (the threshold's own slot and the
// next are the "near" slots).
struct Columns {
    alignas(32) std::uint8_t whole[surface_width];
    alignas(64) std::int16_t fraction[surface_width];  // top 16 fraction bits, less 2^15
    std::array<std::uint64_t, 1024> used{};            // which fraction slots columns fill

    explicit Columns(const std::int32_t* terms) {
        for (int x = 0; x < surface_width; ++x) {
            const auto c = static_cast<std::uint32_t>(terms[x]);
            whole[x] = static_cast<std::uint8_t>(c >> 24);
            fraction[x] = static_cast<std::int16_t>(((c >> 8) & 0xFFFF) - 0x8000);
        }
        for (int x = 0; x < surface_width; ++x) {
            const unsigned slot = (static_cast<std::uint32_t>(terms[x]) >> 8) & 0xFFFF;
            used[slot >> 6] |= std::uint64_t{1} << (slot & 63);
        }
    }
    bool fills(unsigned slot) const { return (used[slot >> 6] >> (slot & 63)) & 1; }
};

struct Rows {
    std::uint8_t whole[surface_height];
    std::int16_t threshold[surface_height];  // a carry where a column's fraction is above it
    std::uint16_t slot[surface_height];      // the threshold's slot, unbiased

    explicit Rows(const std::int32_t* terms) {
        for (int y = 0; y < surface_height; ++y) {
            // 127.5 * 2^24 (the stored offset and the half of the rounding) and
            // one step more, so that a sum one step below a half still counts
            // as near it rather than rounding either way.
            const std::uint32_t r = static_cast<std::uint32_t>(terms[y]) + 0x7F800001u;
            const std::uint32_t carry_from = 0x1000000u - (r & 0xFFFFFF);  // 1 .. 2^24
            slot[y] = static_cast<std::uint16_t>(std::min<std::uint32_t>(carry_from >> 8, 0xFFFF));
            whole[y] = static_cast<std::uint8_t>(r >> 24);
            threshold[y] = static_cast<std::int16_t>(slot[y] - 0x8000);
        }
    }
    bool near(int y, int slot_of_column) const { return ((slot_of_column - slot[y]) & 0xFFFF) < 2; }
};

// The pixels near a half, from the exact terms of their column and row: only
// in rows whose threshold slot (or the next) some column fills, and there only
// at the columns that fill them. The column terms are worked out once each,
// when a column is first needed.
struct ExactFix {
    double k;
    double amplitude;
    std::uint8_t* out;
    std::array<double, surface_width> column_wave;  // set where column_known
    std::array<bool, surface_width> column_known{};

    ExactFix(double k_, double amplitude_, std::uint8_t* out_)
        : k(k_), amplitude(amplitude_), out(out_) {}

    void pixel(int x, int y, double row_wave) {
        if (!column_known[x]) column_wave[x] = std::sin(x * k) * amplitude, column_known[x] = true;
        out[y * surface_width + x] =
            static_cast<std::uint8_t>(127 + height(column_wave[x], row_wave));
    }
};

[[gnu::always_inline]] inline bool row_is_near(const Columns& columns, const Rows& rows, int y) {
    return columns.fills(rows.slot[y]) || columns.fills((rows.slot[y] + 1) & 0xFFFF);
}

// render_field on one instruction set's pieces: V::wave_terms, V::fill_rows
// and V::fix_near.
template <class V>
void render_field_on(FieldState& field, Raster& raster) {
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    std::uint8_t* out = raster.draw_target->data();
    alignas(32) std::int32_t column_term[surface_width];
    alignas(32) std::int32_t row_term[surface_height];
    if (!waves_apply(k, amplitude)) {
        render_exact(k, amplitude, out);
    } else {
        V::wave_terms(k, amplitude, column_term, row_term);
        const Columns columns(column_term);
        const Rows rows(row_term);
        V::fill_rows(columns, rows, out);
        ExactFix fix(k, amplitude, out);
        V::fix_near(columns, rows, fix);
    }
    // What the per-pixel walk leaves behind: the last pixel's height and colour.
    raster.pen = out[surface_bytes - 1];
    field.value = static_cast<std::int16_t>(raster.pen - 127);
    field.column = surface_width - 1;
    field.row = surface_height - 1;
}

}  // namespace
}  // namespace vz
