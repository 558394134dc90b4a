// SPDX-License-Identifier: GPL-3.0-or-later
// Act two: the warrior. Two still poses with captions, then the figure spins
// about its vertical axis, 360 frames sharp and 360 softened.
#include "driver/demo.h"
#include "driver/script.h"

namespace vz {

namespace {

constexpr int spinning_frames = 360;

enum class Softening { none, one_pass };

// Each frame is cleared only after its retrace, so the first sharp frame is
// drawn over the second pose and its captions, which it still shows.
void spin_figure(Show& show, Softening softening) {
    for (int frame = 0; frame < spinning_frames; ++frame) {
        if (escape_pressed(show)) abort_show();
        draw_warrior(show);
        if (softening == Softening::one_pass) blur_decay(show);
        present(show);
        wait_retrace(show);
        clear_target(show);
    }
}

// A caption added to the picture on the surface, shown and held.
void add_caption(Show& show, const char* text, std::uint16_t offset, std::uint16_t frames) {
    draw_text(show, text, offset);
    present(show);
    hold(show, frames);
}

}  // namespace

void act_two(Show& show) {
    clear_target(show);
    present(show);  // the screen turns black

    // The only time the act touches the angle: every figure drawn from here on
    // is one spin step further than the one before.
    show.spin.spin_angle = 1.53f;
    draw_warrior(show);
    set_normal_layout(show.layout);
    show.layout.char_advance = 8;              // touching 8-pixel cells
    add_caption(show, "Umba-Umba", 3360, 80);  // the first pose and its caption appear together
    add_caption(show, "wanna be", 6600, 40);
    add_caption(show, "a", 9830, 40);
    add_caption(show, "demoscener", 13000, 80);

    clear_target(show);
    draw_warrior(show);
    present(show);
    hold(show, 40);
    add_caption(show, "Tumba", 38400, 40);
    add_caption(show, "Tumba", 41640, 80);
    add_caption(show, "Umba", 48000, 40);
    add_caption(show, "Umba", 51240, 80);

    spin_figure(show, Softening::none);
    // Every frame starts from a cleared surface, so the softening never builds up.
    spin_figure(show, Softening::one_pass);
}

}  // namespace vz
