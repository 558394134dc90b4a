// SPDX-License-Identifier: GPL-3.0-or-later
// Act three: the lit height field in eight runs over the four gradient formulas,
// its ripples crowding together and spreading out, then the last image melting
// away on the screen itself.
#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "driver/demo.h"
#include "driver/run_bump.h"
#include "driver/script.h"
#include "raster/palette.h"

namespace vz {

void act_three(Show& show) {
    present(show);  // main_surface is all 0: the screen goes black
    load_bump_palette(show.platform);
    build_light_map(show);

    // Every run counts bump_frames down to 0; the first uses its initial 70.
    FieldState& field = show.field;
    run_bump(show, BumpDirection::up);
    field.bump_frames = 70;
    run_bump(show, BumpDirection::down);

    show.gradient_variant = GradientVariant::high_bytes;
    field.bump_frames = 70;
    run_bump(show, BumpDirection::up);
    field.bump_frames = 70;
    run_bump(show, BumpDirection::down);

    // field_scale is never reset: the finer runs start from the small remainder
    // that float32 stepping left of the way back down.
    show.gradient_variant = GradientVariant::split_x;
    field.field_step = field.field_step_fine;
    field.bump_frames = 100;
    run_bump(show, BumpDirection::up);
    field.bump_frames = 100;
    run_bump(show, BumpDirection::down);

    show.gradient_variant = GradientVariant::left_only;
    field.bump_frames = 100;
    run_bump(show, BumpDirection::up);
    field.bump_frames = 90;  // stops ten steps short of where the run began
    run_bump(show, BumpDirection::down);

    // The melt filters the screen itself, with no present; the height field in
    // field_surface stays as the last run left it.
    Surface* const field_target = show.raster.draw_target;
    show.raster.draw_target = &show.platform.screen();
    for (int frame = 0; frame < 30; ++frame) {
        if (escape_pressed(show)) abort_show();
        blur_decay(show);
        wait_retrace(show);
    }
    show.raster.draw_target = field_target;
}

}  // namespace vz
