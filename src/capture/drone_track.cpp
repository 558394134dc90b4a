#include "capture/drone_track.h"

#include "capture/timing.h"

namespace vz::capture {

std::span<const float> DroneTrack::render_through(std::uint32_t frames) {
    const std::uint64_t end = samples_through(frames, rate_hz);
    if (end <= samples_) return {};
    buffer_.resize(end - samples_);
    chip_.render(buffer_);
    samples_ = end;
    return buffer_;
}

}  // namespace vz::capture
