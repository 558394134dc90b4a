// SPDX-License-Identifier: GPL-3.0-or-later
// What the FM drone of one whole show costs, beside what the emulator alone
// costs for the same samples. "drone": the show's register writes applied
// frame by frame and each frame's samples rendered where it ends, as the
// recorder does (through the OPL2 gate, the mixing and the AC coupling).
// "bare": the emulator's own sample generation, one call a sample in one loop,
// after start-up's writes (the tone keyed, as it sounds through the show) and
// nothing around it. Built
// natively and as WebAssembly (run under node) for bench/run. One thread that
// never waits, so its wall time is its CPU time. Prints "samples <n>", then
// "drone <seconds>" and "bare <seconds>", each the fastest of its runs.
//
//   vozizora_drone [runs]     (default 3)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "capture/drone_track.h"
#include "driver/demo.h"
#include "platform/fm/fm_state.h"  // the emulator's own header with it
#include "platform/vga_timing.h"
#include "seek/drone_timeline.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::seek::TimedWrite;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps a result alive so that no loop is optimised away.
volatile double sink = 0.0;

double drone_seconds(const std::vector<TimedWrite>& writes) {
    const auto start = Clock::now();
    vz::capture::DroneTrack drone;
    double sum = 0.0;
    std::size_t next = 0;
    for (std::uint32_t frame = 1; frame <= vz::show_frames; ++frame) {
        for (const float sample : drone.render_through(frame - 1)) sum += sample;
        for (; next < writes.size() && writes[next].frame <= frame; ++next)
            drone.write(writes[next].reg, writes[next].value);
    }
    for (const float sample : drone.render_through(vz::show_frames)) sum += sample;
    sink = sum;
    return seconds_since(start);
}

double bare_seconds(const std::vector<TimedWrite>& writes, std::uint64_t samples) {
    const auto start = Clock::now();
    const auto chip = std::make_unique<opl3_chip>();
    OPL3_Reset(chip.get(), vz::capture::DroneTrack::rate_hz);
    for (const TimedWrite& write : writes)
        if (write.frame == 1) OPL3_WriteReg(chip.get(), write.reg, write.value);
    std::int64_t sum = 0;
    Bit16s stereo[2];
    for (std::uint64_t i = 0; i < samples; ++i) {
        OPL3_Generate(chip.get(), stereo);
        sum += stereo[0] + stereo[1];
    }
    sink = double(sum);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<TimedWrite> writes = vz::seek::show_writes();
    const std::uint64_t samples =
        vz::vga::samples_through(vz::show_frames, vz::capture::DroneTrack::rate_hz);
    double drone = 1e300, bare = 1e300;
    // By turns, so that a slower spell of the machine touches both alike.
    for (int i = 0; i < runs; ++i) {
        drone = std::min(drone, drone_seconds(writes));
        bare = std::min(bare, bare_seconds(writes, samples));
    }
    std::printf("samples %llu\ndrone %.3f\nbare %.3f\n", static_cast<unsigned long long>(samples),
                drone, bare);
}
