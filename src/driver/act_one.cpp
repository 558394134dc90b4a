// SPDX-License-Identifier: GPL-3.0-or-later
// Act one: the opening captions, white on black under the grey palette, softened
// and faded by the blur filter.
#include "driver/demo.h"
#include "driver/script.h"
#include "raster/palette.h"

namespace vz {

namespace {

// Two captions from the upper half of the character set (Cyrillic in code page 866).
constexpr char upper_caption_one[] = "\xA8\xAB\xA8";
constexpr char upper_caption_two[] = "\x93\xA1\xA8\xAB\xA8\x20\x8D\xA5\xA3\xE0\xA0";

}  // namespace

void act_one(Show& show) {
    set_grey_palette(show.platform);
    capture_font(show.font, show.platform);
    clear_target(show);
    show.layout.char_advance = 16;  // 8-pixel glyphs with 8-pixel gaps
    draw_text(show, "Korvel group", 3230);
    blur_decay(show);
    present(show);
    hold(show, 100);

    clear_target(show);
    draw_text(show, "presenta", 3230);
    blur_decay(show);
    present(show);
    hold(show, 100);

    clear_target(show);
    draw_text(show, "like a demo", 3230);
    blur_decay(show);
    present(show);
    hold(show, 120);

    clear_target(show);
    draw_text(show, "und called sie", 6430);
    blur_decay(show);
    present(show);
    set_double_layout(show.layout);
    hold(show, 100);

    clear_target(show);
    draw_text(show, "Vozizora", 9730);
    blur_decay(show);
    blur_decay(show);
    present(show);
    hold(show, 80);
    draw_text(show, "on DEMOSCENE", 38410);  // sharp, over the softened title
    present(show);
    hold(show, 40);

    // The fade has no Esc test: an Esc during it is seen at the next hold.
    for (int pass = 0; pass < 40; ++pass) {
        blur_decay(show);
        present(show);
        wait_retrace(show);
        wait_retrace(show);
        wait_retrace(show);
    }
    hold(show, 80);

    set_normal_layout(show.layout);
    draw_text(show, upper_caption_one, 25650);  // over what the fade left
    blur_decay(show);
    present(show);
    hold(show, 100);

    set_double_layout(show.layout);
    draw_text(show, upper_caption_two, 32070);
    present(show);
    hold(show, 80);
}

}  // namespace vz
