// SPDX-License-Identifier: GPL-3.0-or-later
// How many threads and encoder instances a video capture runs, from a memory
// budget. The player copy's settings shape x264's choices, so they follow the
// picture size only, never the machine: the same arguments make the same bytes
// on any core count. The master's FFV1 slices are fixed, so its instances and
// threads change only the speed and may follow the cores.
#pragma once

#include <algorithm>

#include "capture/scale.h"
#include "platform/vga.h"

namespace vz::capture {

// What a whole video capture may hold.
constexpr double video_memory_budget = 1024.0 * 1024 * 1024;

inline double picture_pixels(Scale scale) {
    return double(surface_width * scale.x) * double(surface_height * scale.y);
}

struct PlayerPlan {
    int threads = 1;            // x264's frame threads
    int lookahead_threads = 0;  // 0: x264's own choice
};

// x264's frames in flight, measured on the whole show: at 1600x1200 about
// 85 bytes a pixel with one thread (its reference and B-frames, the process
// around it included; 62 at 5120x3200) and 11 more for each further frame
// thread, with no lookahead buffer between the threads (sync-lookahead 0).
// 16x16 therefore takes one thread to stay within the budget.
constexpr double x264_base_bytes_per_pixel = 85;
constexpr double x264_thread_bytes_per_pixel = 11.5;
// Twelve frame threads with six lookahead threads code the show in 386 MiB
// at 5x6 against the 646 of the 22 threads x264 takes by itself on 15 cores,
// in 1.2 times their time on a quiet machine (1.27 with four lookahead
// threads, which were as fast as the 22 on a busy one): the single lookahead
// thread x264 gives twelve threads, not the frame threads, held them back.
constexpr int x264_most_threads = 12;
constexpr int x264_threads_per_lookahead = 2;
constexpr int x264_most_lookahead_threads = 6;

inline PlayerPlan player_plan(Scale scale, double budget = video_memory_budget) {
    const double pixels = picture_pixels(scale);
    const double room = budget - pixels * x264_base_bytes_per_pixel;
    const int threads =
        std::clamp(1 + int(room / (pixels * x264_thread_bytes_per_pixel)), 1, x264_most_threads);
    const int lookahead = threads / x264_threads_per_lookahead;
    return {threads, lookahead < 2 ? 0 : std::min(lookahead, x264_most_lookahead_threads)};
}

struct MasterPlan {
    int instances = 1;
    int threads = 0;  // each instance's slice threads; 0: one per core
};

// An FFV1 instance zeroes a worst-case packet buffer of 148 bytes a pixel
// before its first frame (capped at 2 GiB), and holds a picture of 4 besides.
// Pictures of over 6.7 million pixels (about 10x10) take more than the budget
// with a single instance: the library's floor.
constexpr double ffv1_bytes_per_pixel = 160;
// Measured on the whole show: on two cores two single-threaded instances
// were 8% faster than one slice-threaded instance; on 15 cores three
// slice-threaded instances were 9% faster than fifteen single-threaded ones.
constexpr int ffv1_cores_for_slices = 4;
constexpr int ffv1_cores_per_instance = 4;
constexpr int ffv1_most_instances = 4;

inline MasterPlan master_plan(Scale scale, int cores, double budget = video_memory_budget) {
    const int affordable =
        std::max(1, int(budget / (picture_pixels(scale) * ffv1_bytes_per_pixel)));
    if (cores < ffv1_cores_for_slices) {
        // Where the budget affords fewer instances than cores, slices fill the rest.
        const int instances = std::clamp(cores, 1, affordable);
        return {instances, instances < cores ? 0 : 1};
    }
    return {
        std::clamp(std::min(cores / ffv1_cores_per_instance, affordable), 1, ffv1_most_instances),
        0};
}

}  // namespace vz::capture
