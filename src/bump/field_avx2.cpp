// SPDX-License-Identifier: GPL-3.0-or-later
// The field's row code on 32- and 64-byte vectors: x86-64 only, called where
// the processor runs AVX2, or AVX-512BW for the wider rows.
#include <immintrin.h>

#include "bump/field.h"
#include "bump/field_kernel.h"

namespace vz {

namespace {

[[gnu::target("avx2")]] void wave_terms_avx2(double k, double amplitude, std::int32_t* columns,
                                             std::int32_t* rows) {
    wave_terms_body(k, amplitude, columns, rows);
}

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

struct Avx2 {
    static void wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows) {
        wave_terms_avx2(k, amplitude, columns, rows);
    }
    static void fill_rows(const Columns& columns, const Rows& rows, std::uint8_t* out) {
        fill_rows_avx2(columns, rows, out);
    }
    static void fix_near(const Columns& columns, const Rows& rows, ExactFix& fix) {
        fix_near_avx2(columns, rows, fix);
    }
};

// The wider rows; the rest as on AVX2.
struct Avx512 : Avx2 {
    static void fill_rows(const Columns& columns, const Rows& rows, std::uint8_t* out) {
        fill_rows_avx512(columns, rows, out);
    }
};

}  // namespace

void render_field_avx2(FieldState& field, Raster& raster) { render_field_on<Avx2>(field, raster); }

void render_field_avx512(FieldState& field, Raster& raster) {
    render_field_on<Avx512>(field, raster);
}

}  // namespace vz
