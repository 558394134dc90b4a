// SPDX-License-Identifier: GPL-3.0-or-later
// Act four: the greetings. A caption in a dark and a bright copy, faded out over
// act three's last height field, then seven screens of captions over the
// tumbling dot cloud, each frame softened by one blur pass.
#include <array>

#include "driver/demo.h"
#include "driver/script.h"
#include "raster/palette.h"
#include "vector/dot_cloud.h"

namespace vz {

namespace {

constexpr int screen_frames = 360;

// Each screen's settings and captions, made anew in every one of its frames.
using ScreenCaptions = void (*)(Show&);

constexpr std::array<ScreenCaptions, 7> greetings_screens = {
    [](Show& show) { draw_text(show, "tavro", 6450); },
    [](Show& show) {
        show.layout.char_advance = 16;
        draw_text(show, "QUELTA soft int.", 11250);
        show.layout.char_advance = 8;
        draw_text(show, "real demoscene monsters!", 14500);
    },
    [](Show& show) {
        show.layout.char_advance = 16;
        set_normal_layout(show.layout);
        draw_text(show, "and all demoscene", 9610);
        draw_text(show, "313373     of", 14460);
        set_double_layout(show.layout);
        draw_text(show, "Papua-New-Guinea", 17610);
    },
    [](Show& show) {
        show.layout.char_advance = 8;
        set_normal_layout(show.layout);
        draw_text(show, "Don't eat", 6405);
    },
    [](Show& show) { draw_text(show, "our members!", 32160); },
    [](Show& show) { draw_text(show, "code", 54430); },
    [](Show& show) {
        set_double_layout(show.layout);
        show.layout.char_advance = 16;
        draw_text(show, "velkin", 32080);
    },
};

void play_greetings_screen(Show& show, ScreenCaptions captions) {
    for (int frame = 0; frame < screen_frames; ++frame) {
        if (escape_pressed(show)) abort_show();
        captions(show);
        draw_dot_cloud(show);  // leaves the pen at 254 for the next captions
        blur_decay(show);
        present(show);
        wait_retrace(show);
        clear_target(show);
    }
}

}  // namespace

void act_four(Show& show) {
    // The drawing target is still field_surface, holding act three's last field.
    set_grey_palette(show.platform);
    show.layout.char_advance = 16;
    show.raster.pen = 6;
    draw_text(show, "Greets fly out to", 6085);
    for (int pass = 0; pass < 10; ++pass) blur_decay(show);
    present(show);
    show.raster.pen = 255;
    draw_text(show, "Greets fly out to", 6105);
    present(show);
    hold(show, 100);

    // The fade has no Esc test: an Esc during it is seen by the first screen.
    for (int frame = 0; frame < 100; ++frame) {
        blur_decay(show);
        present(show);
        wait_retrace(show);
    }

    for (ScreenCaptions captions : greetings_screens) play_greetings_screen(show, captions);
}

}  // namespace vz
