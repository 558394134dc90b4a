// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/encoder_plan.h"

#include <gtest/gtest.h>

namespace vz::capture {
namespace {

constexpr double mib = 1024.0 * 1024;
constexpr double gib = 1024 * mib;

// At every scale, budget and cap the encoders fit the budget's estimate, or
// run the fewest they can; they never run more threads than the jobs.
TEST(EncoderPlan, EveryPlanFitsItsBudgetOrRunsTheLeast) {
    for (int x = 1; x <= Scale::max_factor; ++x)
        for (int y = 1; y <= Scale::max_factor; ++y)
            for (const double budget : {1 * mib, 200 * mib, 400 * mib, 1 * gib, 2 * gib, 64 * gib})
                for (const int jobs : {0, 1, 2, 3, 6, 15, 64}) {
                    const Scale scale{x, y};
                    const std::string where = std::to_string(x) + "x" + std::to_string(y) + " in " +
                                              std::to_string(int(budget / mib)) + " MiB, jobs " +
                                              std::to_string(jobs);
                    const PlayerPlan player = player_plan(scale, budget, jobs);
                    const bool least = player.threads == 1 && player.lookahead_frames == 0;
                    EXPECT_TRUE(least || player_bytes(scale, player) <= budget)
                        << where << ": " << player.threads << " x264 threads, "
                        << player.lookahead_frames << " lookahead frames";
                    EXPECT_GE(player.threads, 1) << where;
                    if (jobs > 0) {
                        EXPECT_LE(player.threads, jobs) << where;
                    }
                    EXPECT_LE(player.lookahead_threads, player.threads) << where;
                    EXPECT_FALSE(player.sliced && player.lookahead_frames > 0) << where;
                    const int cores = jobs > 0 ? jobs : 15;
                    const MasterPlan master = master_plan(scale, cores, budget);
                    EXPECT_TRUE(master.instances == 1 || master_bytes(scale, master) <= budget)
                        << where << ": " << master.instances << " FFV1 instances";
                    EXPECT_GE(master.instances, 1) << where;
                    EXPECT_LE(master.instances, cores) << where;
                    EXPECT_GE(master.threads, 1) << where;
                    EXPECT_LE(master.threads, cores) << where;
                }
}

// x264's threads follow the picture size, the budget and the jobs alone:
// frame threads with frames buffered for the lookahead where six fit, else
// slice threads; lookahead threads for a large picture only.
TEST(EncoderPlan, PlayerCopyThreadsFollowSizeBudgetAndJobs) {
    struct Case {
        Scale scale;
        double budget;
        int jobs;
        PlayerPlan plan;
    };
    const Case cases[] = {
        {{5, 6}, 1 * gib, 0, {10, false, 5, 4}},
        {{1, 1}, 1 * gib, 0, {10, false, 1, 4}},
        {{2, 2}, 1 * gib, 0, {10, false, 1, 4}},
        {{4, 4}, 1 * gib, 0, {10, false, 2, 4}},
        {{16, 16}, 1 * gib, 0, {7, true, 0, 0}},
        // Jobs cap the threads, and with them the lookahead's.
        {{5, 6}, 1 * gib, 4, {4, false, 2, 4}},
        {{5, 6}, 1 * gib, 3, {3, false, 1, 4}},
        {{5, 6}, 1 * gib, 1, {1, false, 0, 0}},
        {{1, 1}, 1 * gib, 4, {4, false, 1, 4}},
        {{16, 16}, 1 * gib, 2, {2, true, 0, 0}},
        {{16, 16}, 1 * gib, 1, {1, false, 0, 0}},
        // A bigger budget: more slices at 16x16, then frame threads.
        {{16, 16}, 1.25 * gib, 0, {8, true, 0, 0}},
        {{16, 16}, 3 * gib, 0, {10, false, 5, 4}},
        // A smaller one: the lookahead's frames kept before frame threads,
        // then slices, then one thread.
        {{5, 6}, 400 * mib, 0, {10, false, 5, 4}},
        {{5, 6}, 330 * mib, 0, {7, false, 3, 4}},
        {{5, 6}, 300 * mib, 0, {8, true, 0, 0}},
        {{5, 6}, 170 * mib, 0, {3, true, 0, 0}},
        {{5, 6}, 150 * mib, 0, {1, false, 0, 0}},
        {{16, 16}, 1000 * mib, 0, {1, false, 0, 0}},
    };
    for (const Case& c : cases) {
        const PlayerPlan plan = player_plan(c.scale, c.budget, c.jobs);
        const std::string where = std::to_string(c.scale.x) + "x" + std::to_string(c.scale.y) +
                                  " in " + std::to_string(int(c.budget / mib)) + " MiB, jobs " +
                                  std::to_string(c.jobs);
        EXPECT_EQ(plan.threads, c.plan.threads) << where;
        EXPECT_EQ(plan.sliced, c.plan.sliced) << where;
        EXPECT_EQ(plan.lookahead_threads, c.plan.lookahead_threads) << where;
        EXPECT_EQ(plan.lookahead_frames, c.plan.lookahead_frames) << where;
    }
}

// The budget's estimate of an mkv capture bounds what it took: the process,
// each instance's picture and its worst-case packet buffer, at most 2 GiB.
TEST(EncoderPlan, MasterEstimateBoundsWhatWasMeasured) {
    struct Case {
        Scale scale;
        int instances;
        double measured;
    } cases[] = {
        {{1, 1}, 1, 54.1 * mib},   {{1, 1}, 4, 89.7 * mib},   {{5, 6}, 1, 368.5 * mib},
        {{5, 6}, 3, 983.8 * mib},  {{5, 6}, 4, 1280.4 * mib}, {{10, 10}, 1, 1101.5 * mib},
        {{10, 10}, 2, 2186 * mib}, {{10, 10}, 4, 4205 * mib}, {{16, 16}, 1, 2216 * mib},
    };
    for (const Case& c : cases) {
        const double estimate = master_bytes(c.scale, {c.instances, 1});
        const std::string where = std::to_string(c.scale.x) + "x" + std::to_string(c.scale.y) +
                                  ", " + std::to_string(c.instances) + " instances";
        EXPECT_GE(estimate, c.measured) << where;
        EXPECT_LE(estimate, c.measured * 1.1) << where;
    }
}

// Few cores: one single-threaded instance a core; four to seven: one
// instance for each two; more: one for each four, at most four, each with a
// thread a core (up to its slices). As many as fit, slices filling the rest.
TEST(EncoderPlan, MasterInstancesFollowTheCoresAndTheBudget) {
    struct Case {
        Scale scale;
        int cores;
        double budget;
        int instances, threads;
    };
    const Case cases[] = {
        {{1, 1}, 0, 1 * gib, 1, 1},
        {{1, 1}, 1, 1 * gib, 1, 1},
        {{1, 1}, 2, 1 * gib, 2, 1},
        {{1, 1}, 3, 1 * gib, 3, 1},
        {{1, 1}, 4, 1 * gib, 2, 2},
        {{1, 1}, 6, 1 * gib, 3, 2},
        {{1, 1}, 7, 1 * gib, 3, 2},
        {{1, 1}, 8, 1 * gib, 2, 8},
        {{1, 1}, 15, 1 * gib, 3, 15},
        {{1, 1}, 64, 1 * gib, 4, 16},
        {{5, 6}, 2, 1 * gib, 2, 1},
        {{5, 6}, 15, 1 * gib, 3, 15},
        {{6, 6}, 64, 1 * gib, 2, 16},
        {{16, 16}, 2, 1 * gib, 1, 2},
        {{16, 16}, 6, 1 * gib, 1, 6},
        {{16, 16}, 15, 1 * gib, 1, 15},
        {{16, 16}, 15, 8 * gib, 3, 15},
        {{5, 6}, 2, 400 * mib, 1, 2},
        {{5, 6}, 6, 700 * mib, 2, 6},
        {{5, 6}, 15, 400 * mib, 1, 15},
        // Three instances at 4x8 would take 1.1 GB; the process and its
        // frames count too (64 MiB at 1x1 leaves room for one instance).
        {{4, 8}, 15, 1 * gib, 2, 15},
        {{1, 1}, 2, 64 * mib, 1, 2},
        // One instance is the floor, over the budget from 10x10.
        {{9, 10}, 15, 1 * gib, 1, 15},
        {{10, 10}, 2, 1 * gib, 1, 2},
    };
    for (const Case& c : cases) {
        const MasterPlan plan = master_plan(c.scale, c.cores, c.budget);
        const std::string where = std::to_string(c.scale.x) + "x" + std::to_string(c.scale.y) +
                                  " on " + std::to_string(c.cores) + " cores in " +
                                  std::to_string(int(c.budget / mib)) + " MiB";
        EXPECT_EQ(plan.instances, c.instances) << where;
        EXPECT_EQ(plan.threads, c.threads) << where;
    }
}

}  // namespace
}  // namespace vz::capture
