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

}  // namespace

void act_two(Show& show) {
    clear_target(show);
    present(show);  // the screen turns black

    // The only time the act touches the angle: every figure drawn from here on
    // is one spin step further than the one before.
    show.spin.spin_angle = 1.53f;
    draw_warrior(show);
    set_normal_layout(show.layout);
    show.layout.char_advance = 8;  // touching 8-pixel cells
    draw_text(show, "Umba-Umba", 3360);
    present(show);  // the first pose and its caption appear together
    hold(show, 80);
    draw_text(show, "wanna be", 6600);
    present(show);
    hold(show, 40);
    draw_text(show, "a", 9830);
    present(show);
    hold(show, 40);
    draw_text(show, "demoscener", 13000);
    present(show);
    hold(show, 80);

    clear_target(show);
    draw_warrior(show);
    present(show);
    hold(show, 40);
    draw_text(show, "Tumba", 38400);
    present(show);
    hold(show, 40);
    draw_text(show, "Tumba", 41640);
    present(show);
    hold(show, 80);
    draw_text(show, "Umba", 48000);
    present(show);
    hold(show, 40);
    draw_text(show, "Umba", 51240);
    present(show);
    hold(show, 80);

    spin_figure(show, Softening::none);
    // Every frame starts from a cleared surface, so the softening never builds up.
    spin_figure(show, Softening::one_pass);
}

}  // namespace vz
