// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/encoder_plan.h"

#include <gtest/gtest.h>

namespace vz::capture {
namespace {

double player_bytes(Scale scale, const PlayerPlan& plan) {
    return picture_pixels(scale) *
           (x264_base_bytes_per_pixel + (plan.threads - 1) * x264_thread_bytes_per_pixel);
}

// At every scale the encoders fit the budget, or run the fewest they can.
TEST(EncoderPlan, EveryScaleFitsTheBudgetOrRunsTheLeast) {
    for (int x = 1; x <= Scale::max_factor; ++x)
        for (int y = 1; y <= Scale::max_factor; ++y) {
            const Scale scale{x, y};
            const PlayerPlan player = player_plan(scale);
            EXPECT_TRUE(player.threads == 1 || player_bytes(scale, player) <= video_memory_budget)
                << x << "x" << y << ": " << player.threads << " x264 threads";
            EXPECT_LE(player.lookahead_threads, player.threads) << x << "x" << y;
            for (const int cores : {1, 2, 15, 64}) {
                const MasterPlan master = master_plan(scale, cores);
                EXPECT_TRUE(master.instances == 1 ||
                            master.instances * picture_pixels(scale) * ffv1_bytes_per_pixel <=
                                video_memory_budget)
                    << x << "x" << y << " on " << cores << " cores: " << master.instances
                    << " FFV1 instances";
            }
        }
}

TEST(EncoderPlan, PlayerCopyThreadsFollowThePictureSize) {
    struct Case {
        Scale scale;
        double budget;
        int threads, lookahead_threads;
    };
    const Case cases[] = {
        {{5, 6}, video_memory_budget, 12, 6},
        {{1, 1}, video_memory_budget, 12, 6},
        {{16, 16}, video_memory_budget, 1, 0},
        // A budget with room for a few threads.
        {{5, 6}, 250e6, 4, 2},
        {{5, 6}, 300e6, 7, 3},
        {{5, 6}, 180e6, 1, 0},
    };
    for (const Case& c : cases) {
        const PlayerPlan plan = player_plan(c.scale, c.budget);
        EXPECT_EQ(plan.threads, c.threads) << c.scale.x << "x" << c.scale.y << " in " << c.budget;
        EXPECT_EQ(plan.lookahead_threads, c.lookahead_threads)
            << c.scale.x << "x" << c.scale.y << " in " << c.budget;
    }
}

// Few cores: one single-threaded instance a core, or slices where the budget
// affords fewer; more: slice-threaded instances, one per four cores, at most
// four, as many as fit.
TEST(EncoderPlan, MasterInstancesFollowTheCores) {
    struct Case {
        Scale scale;
        int cores;
        int instances, threads;
    };
    const Case cases[] = {
        {{1, 1}, 0, 1, 1},  {{1, 1}, 1, 1, 1},  {{1, 1}, 2, 2, 1},   {{1, 1}, 3, 3, 1},
        {{1, 1}, 4, 1, 0},  {{1, 1}, 15, 3, 0}, {{1, 1}, 64, 4, 0},  {{5, 6}, 2, 2, 1},
        {{5, 6}, 15, 3, 0}, {{6, 6}, 64, 2, 0}, {{16, 16}, 2, 1, 0}, {{16, 16}, 15, 1, 0},
    };
    for (const Case& c : cases) {
        const MasterPlan plan = master_plan(c.scale, c.cores);
        EXPECT_EQ(plan.instances, c.instances)
            << c.scale.x << "x" << c.scale.y << " on " << c.cores << " cores";
        EXPECT_EQ(plan.threads, c.threads)
            << c.scale.x << "x" << c.scale.y << " on " << c.cores << " cores";
    }
}

}  // namespace
}  // namespace vz::capture
