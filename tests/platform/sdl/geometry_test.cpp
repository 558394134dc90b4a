// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/geometry.h"

#include <gtest/gtest.h>

#include "platform/sdl/presenter.h"

namespace vz {
namespace {

TEST(Geometry, LetterboxKeepsFourByThreeCentred) {
    struct Case {
        Size output;
        Box box;
    };
    const Case cases[] = {
        {{960, 720}, {0, 0, 960, 720}},
        {{1000, 600}, {100, 0, 800, 600}},  // bars left and right
        {{800, 800}, {0, 100, 800, 600}},   // bars above and below
        {{1920, 1080}, {240, 0, 1440, 1080}},
        {{1366, 768}, {171, 0, 1024, 768}},
        {{641, 480}, {0, 0, 640, 480}},  // an odd pixel of bar stays on the right
        {{100, 1}, {49, 0, 1, 1}},
        {{0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(letterbox(c.output), c.box) << c.output.w << "x" << c.output.h;
}

TEST(Geometry, WindowIsShrunkToFitSmallDesktops) {
    struct Case {
        Size usable;
        Size window;
    };
    const Case cases[] = {
        {{1920, 1050}, {960, 720}},
        {{960, 720}, {960, 720}},
        {{1280, 700}, {933, 700}},
        {{800, 600}, {800, 600}},
        {{640, 1000}, {640, 480}},
        {{0, 0}, {960, 720}},  // no answer from the display: the default
    };
    for (const Case& c : cases)
        EXPECT_EQ(initial_window_size(c.usable), c.window) << c.usable.w << "x" << c.usable.h;
}

TEST(Geometry, PrescaleUsesWholeFactorsNotAboveTheBox) {
    struct Case {
        Size box;
        Size prescaled;
    };
    const Case cases[] = {
        {{960, 720}, {960, 600}}, {{800, 600}, {640, 600}}, {{1440, 1080}, {1280, 1000}},
        {{320, 200}, {320, 200}}, {{100, 75}, {320, 200}},  // smaller than the picture: no prescale
    };
    for (const Case& c : cases)
        EXPECT_EQ(prescale_size(c.box), c.prescaled) << c.box.w << "x" << c.box.h;
}

TEST(Geometry, IntegerScalingTakesWholeFactorsNearFourByThree) {
    struct Case {
        Size output;
        Box box;
    };
    const Case cases[] = {
        {{1600, 1200}, {0, 0, 1600, 1200}},     // 5x6: exactly 4:3
        {{1920, 1080}, {320, 40, 1280, 1000}},  // 4x5: 1.28, within 5%
        {{1700, 1300}, {50, 50, 1600, 1200}},   // 5x6 beats 4x5 by size
        {{2560, 1440}, {320, 20, 1920, 1400}},  // 6x7: 1.37, within 5%, larger than 5x6
        {{3840, 2160}, {640, 80, 2560, 2000}},  // 8x10
        {{1280, 1024}, {0, 12, 1280, 1000}},
        // No pair near 4:3 fits: whole rows, the width at 4:3.
        {{960, 720}, {80, 60, 800, 600}},
        {{640, 480}, {53, 40, 533, 400}},
        {{320, 200}, {26, 0, 267, 200}},
        {{400, 1000}, {66, 400, 267, 200}},  // the width, not the height, sets the rows
        {{1000, 400}, {233, 0, 533, 400}},
        {{300, 200}, letterbox({300, 200})},  // below 1x1: letterboxed
        {{260, 200}, letterbox({260, 200})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(integer_box(c.output), c.box) << c.output.w << "x" << c.output.h;
}

TEST(Geometry, DacComponentsWidenAsTheVgaDacDoes) {
    struct Case {
        std::uint8_t six_bit;
        std::uint8_t eight_bit;
    };
    const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
    for (const Case& c : cases) EXPECT_EQ(dac_to_8bit(c.six_bit), c.eight_bit) << int(c.six_bit);
}

}  // namespace
}  // namespace vz
