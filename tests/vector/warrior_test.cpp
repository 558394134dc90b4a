// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "support/float_bits.h"
#include "support/surface_compare.h"
#include "vector/warrior.h"

namespace vz {
namespace {

using test::bits;

// The figure's state and a surface of its own as the drawing target.
struct Stage {
    std::unique_ptr<Surface> surface = std::make_unique<Surface>();
    Raster raster;
    SpinState spin;
    LineState line;
    WarriorOutline outline{};
    explicit Stage(float angle) {
        raster.draw_target = surface.get();
        spin.spin_angle = angle;
    }
    void draw() {
        draw_warrior_points(spin, raster, outline);
        draw_warrior_lines(raster, line, outline);
    }
};

struct Bounds {
    int left = 319, right = 0, top = 199, bottom = 0;
    void add(const Surface& s) {
        for (int o = 0; o < surface_bytes; ++o) {
            if (s[o] == 0) continue;
            left = std::min(left, o % surface_width);
            right = std::max(right, o % surface_width);
            top = std::min(top, o / surface_width);
            bottom = std::max(bottom, o / surface_width);
        }
    }
};

TEST(WarriorModel, SegmentsShareTheirEnds) {
    // The head is one closed loop of eight segments.
    for (int k = 0; k < 8; ++k) {
        const Point3& end = warrior_model[2 * k + 1];
        const Point3& next = warrior_model[(2 * k + 2) % 16];
        EXPECT_EQ(end.x, next.x);
        EXPECT_EQ(end.y, next.y);
        EXPECT_EQ(end.z, next.z);
    }
    // Body, legs and arms meet at the hip and the shoulder.
    EXPECT_EQ(warrior_model[17].y, 123);
    EXPECT_EQ(warrior_model[18].y, 123);
    EXPECT_EQ(warrior_model[20].z, -20);
    EXPECT_EQ(warrior_model[23].x, 161);
    EXPECT_EQ(warrior_model[24].y, 80);
    // The spear tip ends the shaft and both barbs.
    for (int i : {27, 29, 30}) {
        EXPECT_EQ(warrior_model[i].x, 195);
        EXPECT_EQ(warrior_model[i].y, 59);
        EXPECT_EQ(warrior_model[i].z, 10);
    }
}

// Close to pi/2 the turn leaves every point where the model has it.
TEST(Warrior, FirstPoseIsTheModelSeenFromTheFront) {
    Stage stage(1.53f);
    draw_warrior_points(stage.spin, stage.raster, stage.outline);
    EXPECT_EQ(bits(stage.spin.spin_angle), bits(1.5469999313354492f));
    for (std::size_t i = 0; i < warrior_model.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage.outline[i].x, warrior_model[i].x);
        EXPECT_EQ(stage.outline[i].y, warrior_model[i].y);
        EXPECT_EQ((*stage.surface)[warrior_model[i].y * 320 + warrior_model[i].x], 255);
    }
    for (std::size_t i = warrior_model.size(); i < stage.outline.size(); ++i) {
        EXPECT_EQ(stage.outline[i].x, 0);
        EXPECT_EQ(stage.outline[i].y, 0);
    }
}

// Each segment is walked from its odd end to its even end; the other direction
// would pick other pixels on some segments.
TEST(Warrior, LinesAreWalkedFromTheOddEnd) {
    Stage stage(1.53f);
    draw_warrior_points(stage.spin, stage.raster, stage.outline);
    Surface forward{}, backward{};
    Raster forward_raster{.draw_target = &forward}, backward_raster{.draw_target = &backward};
    LineState line;
    for (int k = 0; k < 16; ++k) {
        draw_line(forward_raster, line, stage.outline[2 * k], stage.outline[2 * k + 1]);
        draw_line(backward_raster, line, stage.outline[2 * k + 1], stage.outline[2 * k]);
    }
    ASSERT_FALSE(forward == backward);
    draw_warrior_lines(stage.raster, stage.line, stage.outline);
    EXPECT_SURFACE_EQ(*stage.surface, forward);
}

TEST(Warrior, LinesBeforeAnyPointsAreSinglePixelsAtTheOrigin) {
    Stage stage(0.0f);
    draw_warrior_lines(stage.raster, stage.line, stage.outline);
    Surface expected{};
    expected[0] = 255;
    EXPECT_SURFACE_EQ(*stage.surface, expected);
}

// At pi the figure is seen edge-on: each point at (160 + z, y).
TEST(Warrior, EdgeOnAtPi) {
    const float pi = 3.1415927410125732f;
    Stage stage(pi - 0.017f);
    draw_warrior_points(stage.spin, stage.raster, stage.outline);
    ASSERT_EQ(bits(stage.spin.spin_angle), bits(pi));
    for (std::size_t i = 0; i < warrior_model.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage.outline[i].x, 160 + warrior_model[i].z);
        EXPECT_EQ(stage.outline[i].y, warrior_model[i].y);
    }
    EXPECT_EQ(stage.outline[17].x, 140);  // the hip
    EXPECT_EQ(stage.outline[17].y, 123);
    stage.draw();
    Bounds bounds;
    bounds.add(*stage.surface);
    EXPECT_EQ(bounds.left, 140);
    EXPECT_EQ(bounds.right, 170);
}

// Over the whole act: rows never change, and everything stays well on the surface.
TEST(Warrior, RangeOverTheWholeAct) {
    Stage stage(1.53f);
    Bounds all;
    for (int frame = 1; frame <= 722; ++frame) {
        stage.surface->fill(0);
        stage.draw();
        for (std::size_t i = 0; i < warrior_model.size(); ++i)
            ASSERT_EQ(stage.outline[i].y, warrior_model[i].y) << "frame " << frame;
        all.add(*stage.surface);
    }
    EXPECT_EQ(bits(stage.spin.spin_angle), 0x415CDDA1u);
    EXPECT_EQ(all.top, 41);
    EXPECT_EQ(all.bottom, 168);
    EXPECT_EQ(all.left, 108);
    EXPECT_EQ(all.right, 212);
}

}  // namespace
}  // namespace vz
