#include "platform/sdl/vga_timeline.h"

namespace vz {

namespace {

// Dots per nanosecond is 25175000 / 10^9 = 1007 / 40000.
constexpr std::int64_t dots_num = 1007;
constexpr std::int64_t ns_den = 40000;
static_assert(dot_clock_hz * ns_den == dots_num * 1'000'000'000LL);

using Wide = __int128;

}  // namespace

BeamPosition beam_position(Nanos elapsed) {
    if (elapsed.count() < 0) return {0, true};
    const Wide dots = Wide(elapsed.count()) * dots_num / ns_den;
    const auto frame = static_cast<std::int64_t>(dots / dots_per_frame);
    const auto dot = static_cast<std::int64_t>(dots % dots_per_frame);
    return {frame, dot < retrace_lines * dots_per_line};
}

Nanos frame_start(std::int64_t frame) {
    // The smallest ns with ns * 1007 / 40000 >= frame * dots_per_frame.
    const Wide dots = Wide(frame) * dots_per_frame;
    return Nanos{static_cast<std::int64_t>((dots * ns_den + dots_num - 1) / dots_num)};
}

void VgaTimeline::restart(Nanos now) {
    start_ = now;
    last_poll_frame_ = 0;
    last_active_ = true;
    reported_frame_ = 0;
}

VgaTimeline::Poll VgaTimeline::poll(Nanos now) {
    const BeamPosition beam = beam_position(now - start_);
    const bool missed = !last_active_ && beam.frame > last_poll_frame_;
    Poll result;
    result.active = beam.in_retrace || missed;
    result.began = result.active && beam.frame > reported_frame_;
    if (result.began) reported_frame_ = beam.frame;
    last_poll_frame_ = beam.frame;
    last_active_ = result.active;
    return result;
}

Nanos VgaTimeline::next_retrace(Nanos now) const {
    return start_ + frame_start(beam_position(now - start_).frame + 1);
}

}  // namespace vz
