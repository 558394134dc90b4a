// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vz::capture {
namespace {

TEST(WorkQueue, OneThreadRunsTheJobsInOrderAndManyRunThemAll) {
    for (const int threads : {1, 4}) {
        std::mutex mutex;
        std::vector<int> ran;
        {
            WorkQueue queue(threads, 3, "test");
            for (int i = 0; i < 200; ++i)
                queue.post([&, i] {
                    std::lock_guard lock(mutex);
                    ran.push_back(i);
                });
            queue.wait();
            EXPECT_EQ(ran.size(), 200u) << threads << " threads";
        }
        if (threads == 1) {
            for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i) << "job " << i;
        }
    }
}

// The poster waits for room: when a job starts, at most the bound of jobs
// posted after it are waiting. Each job lingers so that the poster runs ahead.
TEST(WorkQueue, HoldsThePosterBackAtTheBound) {
    constexpr int bound = 4;
    WorkQueue queue(1, bound, "test");
    std::atomic<int> posted{0};
    std::atomic<int> worst{0};  // the most jobs seen waiting behind a starting one
    for (int i = 0; i < 40; ++i) {
        queue.post([&, i] {
            const int waiting = posted.load() - (i + 1);
            if (waiting > worst) worst = waiting;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ++posted;
    }
    queue.wait();
    EXPECT_LE(worst.load(), bound);
    EXPECT_GE(worst.load(), bound / 2) << "the poster never ran ahead: the check saw nothing";
}

// The first failure comes out on the poster's side; the jobs after it are
// dropped and later posts take nothing.
TEST(WorkQueue, AFailureReachesThePosterAndStopsTheQueue) {
    WorkQueue queue(1, 100, "test");
    std::atomic<int> ran{0};
    try {
        // A post after the failure has come to light reports it too.
        queue.post([] { throw std::runtime_error("cannot write frame-00002.png: disk full"); });
        for (int i = 0; i < 10; ++i) queue.post([&] { ++ran; });
        queue.wait();
        ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write frame-00002.png: disk full");
    }
    queue.post([&] { ++ran; });
    queue.wait();
    EXPECT_LE(ran.load(), 10);
    const int after = ran.load();
    queue.post([&] { ++ran; });
    queue.wait();
    EXPECT_EQ(ran.load(), after) << "a failed queue ran another job";
}

}  // namespace
}  // namespace vz::capture
