#include "bump/field.h"

#include <array>
#include <cmath>

#include "raster/surface.h"

namespace vz {

void render_field(FieldState& field, Raster& raster) {
    // The sine depends only on the column and the cosine only on the row, so each
    // is evaluated once per frame; the sum of the two is still formed and rounded
    // per pixel in double, exactly as a per-pixel evaluation would.
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    std::array<double, surface_width> column_wave;
    for (int x = 0; x < surface_width; ++x) column_wave[x] = std::sin(x * k) * amplitude;

    for (std::int16_t y = 0; y < surface_height; ++y) {
        const double row_wave = std::cos(y * k) * amplitude;
        for (std::int16_t x = 0; x < surface_width; ++x) {
            field.value = static_cast<std::int16_t>(std::nearbyint(column_wave[x] + row_wave));
            // The height is stored offset by 127; it stays within 0..254.
            raster.pen = static_cast<std::uint8_t>(127 + field.value);
            plot(raster, x, y);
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
