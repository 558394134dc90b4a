// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/vga_timeline.h"

#include <cstdint>
#include <limits>

namespace vz {

namespace {

// Dots per nanosecond is 25175000 / 10^9 = 1007 / 40000.
constexpr std::int64_t dots_num = 1007;
constexpr std::int64_t ns_den = 40000;
// Proves the reduced fraction exact, so the conversion adds no drift however long the show runs.
static_assert(vga::dot_clock_hz * ns_den == dots_num * 1'000'000'000LL);

using Wide = __int128;

// Below this (106 days) the dot count fits 64 bits; polls spin on this path.
constexpr std::int64_t narrow_limit = std::numeric_limits<std::int64_t>::max() / dots_num;

}  // namespace

BeamPosition beam_position(Nanos elapsed) {
    const std::int64_t ns = elapsed.count();
    // A moment before the start counts as the opening retrace of frame 0, so no negative frame
    // number comes out.
    if (ns < 0) return {0, true};
    const std::int64_t dots = ns < narrow_limit
                                  ? ns * dots_num / ns_den
                                  : static_cast<std::int64_t>(Wide(ns) * dots_num / ns_den);
    return {dots / vga::dots_per_frame,
            dots % vga::dots_per_frame < retrace_lines * vga::dots_per_line};
}

Nanos frame_start(std::int64_t frame) {
    // The smallest ns with ns * 1007 / 40000 >= frame * dots_per_frame.
    const Wide dots = Wide(frame) * vga::dots_per_frame;
    // Rounds up because beam_position rounds down; together they agree on the first nanosecond of
    // a frame. For a single dot, 40000 / 1007 gives 40 ns, which maps back to dot 1, while 39 ns
    // would still be dot 0.
    return Nanos{static_cast<std::int64_t>((dots * ns_den + dots_num - 1) / dots_num)};
}

void VgaTimeline::restart(Nanos now) {
    start_ = now;
    frozen_ = Nanos{0};
    last_poll_frame_ = 0;
    // With last_active_ true and reported_frame_ 0, the opening retrace shows as active but never
    // as begun; the first one counted is frame 1's. A pause in force is left alone.
    last_active_ = true;
    reported_frame_ = 0;
    retraces_ = 0;
}

void VgaTimeline::restart_at(Nanos now, std::int64_t frame, bool held) {
    restart(now);
    paused_ = false;
    stepping_ = held;
    // The first poll adds one, which makes the count exactly `frame`.
    retraces_ = frame - 1;
    // As if the poll before had seen no retrace: the one now is reported at once.
    reported_frame_ = -1;
    last_poll_frame_ = -1;
    last_active_ = false;
}

void VgaTimeline::pause(Nanos now) {
    // Pausing twice must keep the first frozen time, since start_ is out of date while paused.
    if (!paused_) frozen_ = now - start_;
    paused_ = true;
    stepping_ = false;
}

void VgaTimeline::resume(Nanos now) {
    // Moves the start on by the length of the pause: started at 0, paused at 100 and resumed at
    // 250, start_ becomes 150 and the elapsed time is 100 again.
    if (paused_) start_ = now - frozen_;
    paused_ = false;
    stepping_ = false;
}

void VgaTimeline::step(Nanos now) {
    if (!paused_) return;
    resume(now);
    // Must follow resume, which clears the flag.
    stepping_ = true;
}

VgaTimeline::Poll VgaTimeline::poll(Nanos now) {
    const BeamPosition beam = beam_position(elapsed(now));
    const bool missed = !last_active_ && beam.frame > last_poll_frame_;
    Poll result;
    result.active = beam.in_retrace || missed;
    // True once per beam frame, however often the retrace is polled. If the beam went from frame 3
    // to 7 between polls, that is one report and retraces_ grows by one, not four.
    result.began = result.active && beam.frame > reported_frame_;
    if (result.began) {
        reported_frame_ = beam.frame;
        ++retraces_;
        if (stepping_) pause(now);
    }
    last_poll_frame_ = beam.frame;
    last_active_ = result.active;
    return result;
}

Nanos VgaTimeline::next_retrace(Nanos now) const {
    if (paused_) return now + frame_start(1);
    return start_ + frame_start(beam_position(now - start_).frame + 1);
}

}  // namespace vz
