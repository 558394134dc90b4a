// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "driver/demo.h"
#include "platform/headless.h"
#include "support/float_bits.h"
#include "support/surface_compare.h"
#include "vector/dot_cloud.h"

namespace vz {
namespace {

// The cloud continues the spin from where the figure stopped: drawn at the
// angle of the first greetings frame of a full run, the dots land here.
TEST(ActFour, FirstCloudFrameContinuesTheFiguresSpin) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->raster.draw_target = &show->raster.main_surface;
    act_one(*show);
    act_two(*show);
    act_three(*show);
    ASSERT_EQ(pc.frames(), 2860u);

    SpinState spin = show->spin;
    Raster raster;
    raster.draw_target = &raster.main_surface;
    draw_dot_cloud(spin, raster);
    EXPECT_EQ(spin.spin_angle, 13.8211088180542f);
    EXPECT_EQ(spin.spin_sin, 0.9504680037498474f);
    EXPECT_EQ(spin.spin_cos, 0.31082236766815186f);
    struct Case {
        int dot, x, y;
    };
    for (const Case& c : {Case{0, 167, 103}, Case{2, 183, 110}, Case{13, 156, 98}}) {
        const int o = c.y * 320 + c.x;
        for (int block : {o, o + 1, o + 320, o + 321})
            EXPECT_EQ(raster.main_surface[block], 254) << "dot " << c.dot;
    }
}

TEST(ActFour, PlaysHoldFadeAndSevenScreensOnTheFieldSurface) {
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->raster.draw_target = &show->raster.field_surface;
    show->raster.pen = 17;  // whatever act three left: overwritten before anything is drawn
    show->spin.spin_angle = 13.804108619689941f;
    act_four(*show);
    EXPECT_EQ(pc.frames(), 2720u);
    EXPECT_EQ(test::bits(show->spin.spin_angle),
              test::bits(56.641841888427734f));  // 2520 cloud frames
    EXPECT_EQ(show->raster.pen, 254);
    EXPECT_EQ(show->layout.big_pixels, 1);
    EXPECT_EQ(show->layout.char_advance, 16);
    EXPECT_SURFACE_EQ(show->raster.field_surface, Surface{});
    EXPECT_EQ(pc.dac()[3 * 128], 32);  // the grey ramp again
}

}  // namespace
}  // namespace vz
