// SPDX-License-Identifier: GPL-3.0-or-later
// The FM chip for the page's audio worklet, a standalone WebAssembly module:
// register writes come in stamped with their frame, samples go out in blocks.
#include <emscripten.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/web/drone_feed.h"

#define VZ_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

struct Feed {
    vz::web::DroneFeed drone;
    std::vector<float> block;
};

}  // namespace

VZ_EXPORT Feed* fm_create(int block_samples) {
    auto* feed = new Feed;
    feed->block.resize(static_cast<std::size_t>(block_samples));
    return feed;
}
VZ_EXPORT void fm_write(Feed* feed, std::uint32_t frame, int reg, int value) {
    feed->drone.write(frame, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
}
// Renders the next block; returns where its samples are.
VZ_EXPORT const float* fm_render(Feed* feed) {
    feed->drone.render(feed->block);
    return feed->block.data();
}
// Renders the next `samples` samples and drops them: the show stepped on
// while the sound stood still, and the sound goes on from where the picture is.
VZ_EXPORT void fm_skip(Feed* feed, double samples) {
    auto left = static_cast<std::uint64_t>(samples);
    while (left > 0) {
        const std::size_t n = left < feed->block.size() ? std::size_t(left) : feed->block.size();
        feed->drone.render(std::span<float>(feed->block.data(), n));
        left -= n;
    }
}
VZ_EXPORT double fm_late_writes(Feed* feed) { return double(feed->drone.late_writes()); }
VZ_EXPORT double fm_samples(Feed* feed) { return double(feed->drone.samples()); }
