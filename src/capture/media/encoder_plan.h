// SPDX-License-Identifier: GPL-3.0-or-later
// How many threads and encoder instances a video capture runs, from a memory
// budget. The player copy's settings shape x264's choices, so they follow the
// picture size, the budget and the jobs the user sets, never the machine: the
// same arguments make the same bytes on any core count. The master's FFV1
// slices are fixed, so its instances and threads change only the speed and
// may follow the cores.
#pragma once

#include <algorithm>

#include "capture/scale.h"
#include "platform/vga.h"

namespace vz::capture {

inline double picture_pixels(Scale scale) {
    return double(surface_width * scale.x) * double(surface_height * scale.y);
}

struct PlayerPlan {
    int threads = 1;            // x264's threads
    bool sliced = false;        // they code slices of one frame, not frames side by side
    int lookahead_threads = 0;  // 0: x264's own choice
    int lookahead_frames = 0;   // frames buffered between the lookahead and the frame threads
};

// Peak memory of an mp4 capture, measured on the whole show (16x16 to frame
// 600): the process with its libraries and the sound, 48 MiB at 1x1; x264's
// reference frames, B-frames and the picture on its way, 61 bytes a pixel;
// each further frame thread a frame of its own (23 MB at 5x6, 1 MB of it
// whatever the size); each further slice thread about 3 MB; each frame between the lookahead and the frame threads
// a picture with its half-size copies.
constexpr double x264_process_bytes = 50e6;
constexpr double x264_base_bytes_per_pixel = 61;
constexpr double x264_frame_thread_bytes = 1e6;
constexpr double x264_frame_thread_bytes_per_pixel = 11.6;
constexpr double x264_slice_thread_bytes = 4e6;
constexpr double x264_lookahead_frame_bytes_per_pixel = 4.5;

inline double player_bytes(Scale scale, const PlayerPlan& plan) {
    const double pixels = picture_pixels(scale);
    const double more = plan.threads - 1;
    return x264_process_bytes + pixels * x264_base_bytes_per_pixel +
           (plan.sliced
                ? more * x264_slice_thread_bytes
                : more * (x264_frame_thread_bytes + pixels * x264_frame_thread_bytes_per_pixel)) +
           plan.lookahead_frames * pixels * x264_lookahead_frame_bytes_per_pixel;
}

// Measured on the whole show at 5x6 on 15 cores (loaded by other work)
// against the 22 threads x264 takes by itself there, in 646 MiB: twelve frame
// threads with no frames buffered for the lookahead took 1.18 times their
// time in 396 MiB, as the lookahead then runs on the thread that hands over
// the pictures; ten with four frames buffered took 1.02 times it in 381 MiB
// (0.96 to 0.99 on a quieter machine), ten with six 1.00 in 394 MiB, eight
// with six 0.96 in 351 MiB. Ten frame threads need five lookahead threads
// there: with three they took 1.07 times as long, with two 1.09, with the one
// x264 gives them by itself 1.30. A small picture's analysis is too short to
// share: at 1x1 ten frame threads with one lookahead thread took 1.01 times
// as long as x264's own choice on 15 cores and 1.05 on two, where three
// lookahead threads took 1.16, waking for every band of every picture. So the
// lookahead threads follow the picture size, one for each 384,000 pixels.
constexpr int x264_most_frame_threads = 10;
constexpr int x264_frame_threads_per_lookahead = 2;
constexpr int x264_most_lookahead_threads = 5;
constexpr double x264_pixels_per_lookahead_thread = 384000;
constexpr int x264_most_lookahead_frames = 4;
// Where the budget affords fewer than six frame threads, slice threads share
// each frame instead, for little more than a bit stream each. Measured at 16x16 to frame
// 600: one thread 36.7 s in 997 MiB; two frame threads 27.0 s in 1143 MiB,
// three 22.9 s in 1308, six 11.2 s in 1747; four slice threads 15.7 s in
// 1008 MiB, eight 11.0 s in 1016.
constexpr int x264_least_frame_threads = 6;
constexpr int x264_slice_threads = 8;

// `jobs` caps the threads (0: no cap beyond the plan's own); the budget
// alone chooses between frame and slice threads. The frames for the
// lookahead are set aside before the last frame threads, which buy less.
inline PlayerPlan player_plan(Scale scale, double budget, int jobs = 0) {
    const int cap = jobs > 0 ? jobs : x264_most_frame_threads;
    const double pixels = picture_pixels(scale);
    const double room = budget - player_bytes(scale, {});
    if (room < 0) return {};
    const double per_frame_thread =
        x264_frame_thread_bytes + pixels * x264_frame_thread_bytes_per_pixel;
    const double per_lookahead_frame = pixels * x264_lookahead_frame_bytes_per_pixel;
    const double beside_lookahead = room - x264_most_lookahead_frames * per_lookahead_frame;
    const int affordable =
        std::clamp(1 + int(beside_lookahead / per_frame_thread), 1, x264_most_frame_threads);
    if (affordable < x264_least_frame_threads) {
        const int slices = std::min(
            {1 + int(room / x264_slice_thread_bytes), x264_slice_threads, std::max(cap, 1)});
        return slices > 1 ? PlayerPlan{slices, true, 0, 0} : PlayerPlan{};
    }
    PlayerPlan plan;
    plan.threads = std::min(affordable, cap);
    if (plan.threads == 1) return plan;  // x264 then buffers nothing for its lookahead
    plan.lookahead_threads =
        std::clamp(int(pixels / x264_pixels_per_lookahead_thread), 1,
                   std::max(1, std::min(plan.threads / x264_frame_threads_per_lookahead,
                                        x264_most_lookahead_threads)));
    plan.lookahead_frames =
        std::clamp(int((budget - player_bytes(scale, plan)) / per_lookahead_frame), 0,
                   x264_most_lookahead_frames);
    return plan;
}

struct MasterPlan {
    int instances = 1;
    int threads = 1;  // each instance's slice threads
};

// Peak memory of an mkv capture, measured on the whole show (to frame 600)
// with one to four instances at 1x1, 5x6 and 10x10: the process, 44 MB and
// the frames on their way; each instance its picture, its slices' state and,
// above all, the buffer FFmpeg sizes for the worst case of a packet, 148
// bytes a pixel with a sixteenth more to spare, zeroed before the first frame
// and held to the end (at most 2 GiB, which 16x16 reaches). One instance then
// takes 1101 MiB at 10x10 and 2216 MiB at 16x16: above 9x10 (5.8
// million pixels) the default budget is below the library's floor.
constexpr double ffv1_process_bytes = 44e6;
constexpr double ffv1_process_bytes_per_pixel = 4;
constexpr double ffv1_instance_bytes = 2e6;
constexpr double ffv1_instance_bytes_per_pixel = 17;
constexpr double ffv1_packet_bytes_per_pixel = 148.0 * 17 / 16;
constexpr double ffv1_most_packet_bytes = 2147483648.0;

inline double ffv1_instance_bytes_at(Scale scale) {
    const double pixels = picture_pixels(scale);
    return ffv1_instance_bytes + pixels * ffv1_instance_bytes_per_pixel +
           std::min(pixels * ffv1_packet_bytes_per_pixel, ffv1_most_packet_bytes);
}

// Measured on the whole show (1x1, pinned to the cores, each against one
// instance with a thread a core): on two cores two single-threaded instances
// were 8% faster; on four, two instances of two threads 8% (four
// single-threaded ones 3%); on six, three of two threads 18% (two of three
// 15%, six single-threaded 12%). On 15 cores three slice-threaded instances
// were 9% faster than fifteen single-threaded ones.
constexpr int ffv1_cores_for_slices = 4;
constexpr int ffv1_cores_for_wide_instances = 8;
constexpr int ffv1_narrow_threads = 2;
constexpr int ffv1_cores_per_wide_instance = 4;
constexpr int ffv1_most_instances = 4;
// A wide instance runs a thread a core, as FFmpeg would by itself, up to
// one a slice.
constexpr int ffv1_slices = 16;

inline double master_bytes(Scale scale, const MasterPlan& plan) {
    return ffv1_process_bytes + picture_pixels(scale) * ffv1_process_bytes_per_pixel +
           plan.instances * ffv1_instance_bytes_at(scale);
}

// `cores`: the cores the capture may use, or the jobs the user gave. Where
// the budget affords fewer instances than planned, slices fill the cores.
inline MasterPlan master_plan(Scale scale, int cores, double budget) {
    cores = std::max(cores, 1);
    const int affordable =
        std::max(1, int((budget - master_bytes(scale, {0, 1})) / ffv1_instance_bytes_at(scale)));
    const auto plan = [&](int instances, int threads) {
        const int fit = std::min(instances, affordable);
        return MasterPlan{fit, fit < instances ? std::min(cores, ffv1_slices) : threads};
    };
    if (cores < ffv1_cores_for_slices) return plan(cores, 1);
    if (cores < ffv1_cores_for_wide_instances)
        return plan(cores / ffv1_narrow_threads, ffv1_narrow_threads);
    return plan(std::min(cores / ffv1_cores_per_wide_instance, ffv1_most_instances),
                std::min(cores, ffv1_slices));
}

}  // namespace vz::capture
