#include "bump/field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bump/field_waves.h"
#include "platform/vga.h"
#include "raster/cpu.h"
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

void wave_terms_sse2(double k, double amplitude, std::int32_t* columns, std::int32_t* rows) {
    wave_terms_body(k, amplitude, columns, rows);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void wave_terms_avx2(double k, double amplitude, std::int32_t* columns,
                                             std::int32_t* rows) {
    wave_terms_body(k, amplitude, columns, rows);
}
#endif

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

void fill_rows_plain(const Columns& columns, const Rows& rows, std::uint8_t* __restrict out) {
    for (int y = 0; y < surface_height; ++y) {
        const std::uint8_t whole = rows.whole[y];
        const std::int16_t threshold = rows.threshold[y];
        std::uint8_t* line = out + y * surface_width;
        for (int x = 0; x < surface_width; ++x)
            line[x] = static_cast<std::uint8_t>(columns.whole[x] + whole +
                                                (columns.fraction[x] > threshold));
    }
}

#if defined(__x86_64__)
// 32 pixels at a time: two compares of 16 lanes, packed to bytes in order.
[[gnu::target("avx2")]] void fill_rows_avx2(const Columns& columns, const Rows& rows,
                                            std::uint8_t* out) {
    for (int y = 0; y < surface_height; ++y) {
        const __m256i whole = _mm256_set1_epi8(static_cast<char>(rows.whole[y]));
        const __m256i threshold = _mm256_set1_epi16(rows.threshold[y]);
        std::uint8_t* line = out + y * surface_width;
        for (int x = 0; x < surface_width; x += 32) {
            const auto* f = reinterpret_cast<const __m256i*>(columns.fraction + x);
            const __m256i low = _mm256_cmpgt_epi16(_mm256_load_si256(f), threshold);
            const __m256i high = _mm256_cmpgt_epi16(_mm256_load_si256(f + 1), threshold);
            const __m256i carry = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
            const __m256i c =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(columns.whole + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x),
                                _mm256_sub_epi8(_mm256_add_epi8(c, whole), carry));
        }
    }
}

// 64 pixels at a time: the compares give one carry bit a pixel, added where set.
[[gnu::target("avx512f,avx512bw")]] void fill_rows_avx512(const Columns& columns, const Rows& rows,
                                                          std::uint8_t* out) {
    const __m512i one = _mm512_set1_epi8(1);
    for (int y = 0; y < surface_height; ++y) {
        const __m512i whole = _mm512_set1_epi8(static_cast<char>(rows.whole[y]));
        const __m512i threshold = _mm512_set1_epi16(rows.threshold[y]);
        std::uint8_t* line = out + y * surface_width;
        for (int x = 0; x < surface_width; x += 64) {
            const std::uint64_t low =
                _mm512_cmpgt_epi16_mask(_mm512_load_si512(columns.fraction + x), threshold);
            const std::uint64_t high =
                _mm512_cmpgt_epi16_mask(_mm512_load_si512(columns.fraction + x + 32), threshold);
            const __m512i sum = _mm512_add_epi8(_mm512_loadu_si512(columns.whole + x), whole);
            _mm512_storeu_si512(line + x, _mm512_mask_add_epi8(sum, low | high << 32, sum, one));
        }
    }
}

#endif

void fill_rows([[maybe_unused]] FieldVectors vectors, const Columns& columns, const Rows& rows,
               std::uint8_t* out) {
#if defined(__x86_64__)
    if (vectors == FieldVectors::avx512) return fill_rows_avx512(columns, rows, out);
    if (vectors == FieldVectors::avx2) return fill_rows_avx2(columns, rows, out);
#endif
    fill_rows_plain(columns, rows, out);
}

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

void fix_near_plain(const Columns& columns, const Rows& rows, ExactFix& fix) {
    for (int y = 0; y < surface_height; ++y) {
        if (!row_is_near(columns, rows, y)) continue;
        const double row_wave = std::cos(y * fix.k) * fix.amplitude;
        for (int x = 0; x < surface_width; ++x)
            if (rows.near(y, columns.fraction[x] + 0x8000)) fix.pixel(x, y, row_wave);
    }
}

#if defined(__x86_64__)
// The same, the columns of a row compared 16 at a time: a column is near where
// its biased fraction equals the row's threshold or the one after it (both
// wrapping in 16 bits, as near() does).
[[gnu::target("avx2")]] void fix_near_avx2(const Columns& columns, const Rows& rows,
                                           ExactFix& fix) {
    for (int y = 0; y < surface_height; ++y) {
        if (!row_is_near(columns, rows, y)) continue;
        const double row_wave = std::cos(y * fix.k) * fix.amplitude;
        const __m256i at = _mm256_set1_epi16(rows.threshold[y]);
        const __m256i next = _mm256_set1_epi16(static_cast<std::int16_t>(rows.threshold[y] + 1));
        for (int x = 0; x < surface_width; x += 16) {
            const __m256i f =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(columns.fraction + x));
            const __m256i near =
                _mm256_or_si256(_mm256_cmpeq_epi16(f, at), _mm256_cmpeq_epi16(f, next));
            // Two bits a column.
            for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(near)); bits != 0;
                 bits &= bits - 1) {
                const int bit = __builtin_ctz(bits);
                bits &= ~(1u << bit);
                fix.pixel(x + bit / 2, y, row_wave);
            }
        }
    }
}
#endif

void fix_near([[maybe_unused]] FieldVectors vectors, const Columns& columns, const Rows& rows,
              ExactFix& fix) {
#if defined(__x86_64__)
    if (vectors != FieldVectors::plain) return fix_near_avx2(columns, rows, fix);
#endif
    fix_near_plain(columns, rows, fix);
}

}  // namespace

bool field_wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows) {
    if (!waves_apply(k, amplitude)) return false;
#if defined(__x86_64__)
    if (has_avx2()) {
        wave_terms_avx2(k, amplitude, columns, rows);
        return true;
    }
#endif
    wave_terms_sse2(k, amplitude, columns, rows);
    return true;
}

bool field_vectors_run(FieldVectors vectors) {
    switch (vectors) {
        case FieldVectors::plain:
            return true;
        case FieldVectors::avx2:
            return has_avx2();
        case FieldVectors::avx512:
            return has_avx512bw();
    }
    return false;
}

void render_field(FieldState& field, Raster& raster) {
    const FieldVectors widest = has_avx512bw() ? FieldVectors::avx512
                                : has_avx2()   ? FieldVectors::avx2
                                               : FieldVectors::plain;
    render_field_with(widest, field, raster);
}

void render_field_with(FieldVectors vectors, FieldState& field, Raster& raster) {
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    std::uint8_t* out = raster.draw_target->data();
    alignas(32) std::int32_t column_term[surface_width];
    alignas(32) std::int32_t row_term[surface_height];
    if (!field_wave_terms(k, amplitude, column_term, row_term)) {
        render_exact(k, amplitude, out);
    } else {
        const Columns columns(column_term);
        const Rows rows(row_term);
        fill_rows(vectors, columns, rows, out);
        ExactFix fix(k, amplitude, out);
        fix_near(vectors, columns, rows, fix);
    }
    // What the per-pixel walk leaves behind: the last pixel's height and colour.
    raster.pen = out[surface_bytes - 1];
    field.value = static_cast<std::int16_t>(raster.pen - 127);
    field.column = surface_width - 1;
    field.row = surface_height - 1;
}

void render_field_reference(FieldState& field, Raster& raster) {
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    for (field.row = 0; field.row < surface_height; ++field.row) {
        for (field.column = 0; field.column < surface_width; ++field.column) {
            const double p = std::sin(field.column * k) * amplitude;
            const double q = std::cos(field.row * k) * amplitude;
            field.value = static_cast<std::int16_t>(std::nearbyint(p + q));
            raster.pen = static_cast<std::uint8_t>(127 + field.value);
            plot(raster, field.column, field.row);
        }
    }
    field.column = surface_width - 1;
    field.row = surface_height - 1;
}

// A single-precision addition: the exact sum rounded once to float32, so the
// scale accumulates float32 rounding from step to step.
void field_scale_up(FieldState& field) { field.field_scale = field.field_scale + field.field_step; }

void field_scale_down(FieldState& field) {
    field.field_scale = field.field_scale - field.field_step;
}

}  // namespace vz
