// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/run_bump.h"

#include "driver/script.h"

namespace vz {

void run_bump(Show& show, BumpDirection direction) {
    FieldState& field = show.field;
    // A count of 0 plays no frame rather than wrapping round to 65536 of them.
    while (field.bump_frames != 0) {
        if (escape_pressed(show)) abort_show();
        show.raster.draw_target = &show.raster.field_surface;
        render_field(show);
        bump_shade(show);
        wait_retrace(show);
        if (direction == BumpDirection::up)
            field_scale_up(field);
        else
            field_scale_down(field);
        --field.bump_frames;
    }
}

}  // namespace vz
