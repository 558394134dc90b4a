#include "bump/bump.h"
#include "driver/clock.h"
#include "driver/show.h"

namespace vz {

void run_bump(Show& show, BumpDirection direction) {
    FieldState& field = show.field;
    // A count of 0 plays no frame rather than wrapping round to 65536 of them.
    while (field.bump_frames != 0) {
        if (escape_pressed(show.platform)) abort_show();
        show.raster.draw_target = &show.raster.field_surface;
        show.kernels.render_field(field, show.raster);
        show.kernels.bump_shade(show.bump, show.gradient_variant, *show.raster.draw_target, show.light_map,
                   show.platform.screen());
        wait_retrace(show.platform);
        if (direction == BumpDirection::up)
            field_scale_up(field);
        else
            field_scale_down(field);
        --field.bump_frames;
    }
}

}  // namespace vz
