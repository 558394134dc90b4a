// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline a seek shows: where its stretches, its lit part and its tick lie.
#include "platform/sdl/timeline_overlay.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

const ShowOutline show{5580, {1, 921, 2161, 2861}};

// The rectangles of one ink, left to right.
std::vector<Box> of(const TimelineRects& rects, TimelineInk ink) {
    std::vector<Box> boxes;
    for (int i = 0; i < rects.count; ++i)
        if (rects.rects[i].ink == ink) boxes.push_back(rects.rects[i].box);
    return boxes;
}

TEST(TimelineOverlay, FourActsLitUpToTheFrameSoughtWithATickThere) {
    const Box picture{100, 50, 1280, 800};  // scale 3: the bar 24 px in from the sides
    struct Case {
        std::uint32_t frame;
        int tick_x;
        std::size_t lit;  // stretches lit, whole or in part
    };
    const Case cases[] = {
        {1, 124, 0},
        {921, 124 + 920 * 1232 / 5580, 1},
        {1000, 124 + 999 * 1232 / 5580, 2},
        {4381, 124 + 4380 * 1232 / 5580, 4},
        {5580, 124 + 1232 - 6, 4},  // kept inside the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const TimelineRects rects = timeline_rects(picture, {c.frame, show}, 3);
        const std::vector<Box> tracks = of(rects, TimelineInk::track);
        ASSERT_EQ(tracks.size(), 4u);
        EXPECT_EQ(tracks[0].x, 124);
        EXPECT_EQ(tracks[3].x + tracks[3].w, 124 + 1232);
        for (std::size_t a = 1; a < 4; ++a) {
            // A gap of one glyph pixel where each act begins.
            const int start = 124 + int(std::int64_t(show.act_starts[a] - 1) * 1232 / 5580);
            EXPECT_EQ(tracks[a - 1].x + tracks[a - 1].w, start) << "act " << a + 1;
            EXPECT_EQ(tracks[a].x, start + 3) << "act " << a + 1;
        }
        for (const Box& track : tracks) {
            EXPECT_EQ(track.y + track.h, 50 + 800 - 24) << "along the bottom, a glyph in";
            EXPECT_EQ(track.h, 9);
        }
        const std::vector<Box> lit = of(rects, TimelineInk::played);
        EXPECT_EQ(lit.size(), c.lit);
        for (const Box& part : lit) EXPECT_LE(part.x + part.w, c.tick_x);
        const std::vector<Box> tick = of(rects, TimelineInk::tick);
        ASSERT_EQ(tick.size(), 1u);
        EXPECT_EQ(tick[0].x, c.tick_x);
        EXPECT_GT(tick[0].h, tracks[0].h) << "taller than the bar";
        for (int i = 0; i < rects.count; ++i) {
            const Box& r = rects.rects[i].box;
            EXPECT_TRUE(r.x >= picture.x && r.y >= picture.y &&
                        r.x + r.w <= picture.x + picture.w && r.y + r.h <= picture.y + picture.h)
                << "inside the picture";
        }
    }
}

TEST(TimelineOverlay, NothingWithoutAFrameOrRoom) {
    EXPECT_EQ(timeline_rects({0, 0, 960, 720}, {0, show}, 1).count, 0);
    EXPECT_EQ(timeline_rects({0, 0, 960, 720}, {100, ShowOutline{}}, 1).count, 0);
    EXPECT_EQ(timeline_rects({0, 0, 20, 15}, {100, show}, 1).count, 0);
}

}  // namespace
}  // namespace vz
