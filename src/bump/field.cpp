// SPDX-License-Identifier: GPL-3.0-or-later
#include "bump/field.h"

#include "bump/field_kernel.h"
#include "bump/field_waves.h"

namespace vz {

namespace {

// Adds the column's and row's top bytes modulo 256, plus one where the fraction compare carries.
// Pixels near a half are provisional until fix_near overwrites them, so this pass must come first.
// At scale 0 and amplitude 63.5, column 0 plus row 191 without a carry stores 191.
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

void fix_near_plain(const Columns& columns, const Rows& rows, ExactFix& fix) {
    for (int y = 0; y < surface_height; ++y) {
        // Skipping here also saves the row's cosine.
        if (!row_is_near(columns, rows, y)) continue;
        // The same double expression as the reference walk, so a tie resolves identically.
        const double row_wave = std::cos(y * fix.k) * fix.amplitude;
        // Adding 0x8000 undoes the fraction's bias, giving the slot 0..65535 that near() expects.
        for (int x = 0; x < surface_width; ++x)
            if (rows.near(y, columns.fraction[x] + 0x8000)) fix.pixel(x, y, row_wave);
    }
}

// The baseline: x86-64's SSE2, or WebAssembly's vectors.
struct Baseline {
    static void wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows) {
        wave_terms_body(k, amplitude, columns, rows);
    }
    static void fill_rows(const Columns& columns, const Rows& rows, std::uint8_t* out) {
        fill_rows_plain(columns, rows, out);
    }
    static void fix_near(const Columns& columns, const Rows& rows, ExactFix& fix) {
        fix_near_plain(columns, rows, fix);
    }
};

}  // namespace

// Needs room for surface_width column terms and surface_height row terms.
bool field_wave_terms(double k, double amplitude, std::int32_t* columns, std::int32_t* rows) {
    if (!waves_apply(k, amplitude)) return false;
    Baseline::wave_terms(k, amplitude, columns, rows);
    return true;
}

void render_field_baseline(FieldState& field, Raster& raster) {
    render_field_on<Baseline>(field, raster);
}

void render_field_reference(FieldState& field, Raster& raster) {
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    for (field.row = 0; field.row < surface_height; ++field.row) {
        for (field.column = 0; field.column < surface_width; ++field.column) {
            const double p = std::sin(field.column * k) * amplitude;
            const double q = std::cos(field.row * k) * amplitude;
            // Under the default rounding mode ties go to even: 63.5 becomes 64, 62.5 becomes 62.
            field.value = static_cast<std::int16_t>(std::nearbyint(p + q));
            // At amplitude 63.5 the value spans -127..127, so the pen stays within 0..254.
            raster.pen = static_cast<std::uint8_t>(127 + field.value);
            plot(raster, field.column, field.row);
        }
    }
    // The loops end at 320 and 200; the record must name the last pixel, as render_field_on leaves
    // it.
    field.column = surface_width - 1;
    field.row = surface_height - 1;
}

// A single-precision addition: the exact sum rounded once to float32, so the
// scale accumulates float32 rounding from step to step.
void field_scale_up(FieldState& field) { field.field_scale = field.field_scale + field.field_step; }

// Rounds to float32 too, so equal steps up and down need not return to the exact starting scale.
void field_scale_down(FieldState& field) {
    field.field_scale = field.field_scale - field.field_step;
}

}  // namespace vz
