#include "bump/field.h"

#include <array>
#include <cmath>
#include <cstring>

#include "raster/surface.h"

namespace vz {

namespace {

// Adding 1.5 * 2^52 rounds any |v| < 2^51 to an integer under the default
// rounding mode, ties to even, exactly as nearbyint does; the integer then sits
// in the low bits of the sum's representation, two's complement.
constexpr double round_shift = 6755399441055744.0;

}  // namespace

void render_field(FieldState& field, Raster& raster) {
    // The sine depends only on the column and the cosine only on the row, so each
    // is evaluated once per frame; the sum of the two is still formed and rounded
    // per pixel in double, exactly as a per-pixel evaluation would.
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    alignas(32) std::array<double, surface_width> column_wave;
    for (int x = 0; x < surface_width; ++x) column_wave[x] = std::sin(x * k) * amplitude;

    std::uint8_t* out = raster.draw_target->data();
    std::uint64_t last = 0;
    for (int y = 0; y < surface_height; ++y) {
        const double row_wave = std::cos(y * k) * amplitude;
        std::uint8_t* row = out + y * surface_width;
        for (int x = 0; x < surface_width; ++x) {
            std::uint64_t bits;
            const double shifted = (column_wave[x] + row_wave) + round_shift;
            std::memcpy(&bits, &shifted, sizeof bits);
            // The height is stored offset by 127; it stays within 0..254.
            row[x] = static_cast<std::uint8_t>(bits + 127);
            last = bits;
        }
    }
    // What the per-pixel walk leaves behind: the last pixel's height and colour.
    field.value = static_cast<std::int16_t>(last);
    raster.pen = static_cast<std::uint8_t>(127 + field.value);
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

void field_scale_down(FieldState& field) { field.field_scale = field.field_scale - field.field_step; }

}  // namespace vz
