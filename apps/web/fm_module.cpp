// SPDX-License-Identifier: GPL-3.0-or-later
// The FM chip for the page's audio worklet, a standalone WebAssembly module:
// register writes come in stamped with their frame, samples go out in blocks.
// The same module, in a worker, makes the chip's states for seeks.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/demo.h"
#include "platform/fm/fm_state.h"
#include "platform/web/drone_feed.h"
#include "seek/drone_timeline.h"

#define VZ_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

struct Feed {
    vz::web::DroneFeed drone;
    std::vector<float> block;
    vz::FmChip::State state;  // where the worklet copies a seek's state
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

// A seek: the worklet copies the chip's state for frame `frame` (made by the
// drone's states worker) into the buffer fm_state gives, then restores it.
VZ_EXPORT void* fm_state(Feed* feed) { return &feed->state; }
VZ_EXPORT int fm_state_size() { return sizeof(vz::FmChip::State); }
VZ_EXPORT void fm_restore(Feed* feed, std::uint32_t frame) {
    feed->drone.restore(feed->state, frame);
}

// The drone's states for seeks, made in a worker from the show's register
// writes (which the page's module gives): the chip's state every
// DroneTimeline::snapshot_every frames, a few at a time so that the worker
// answers seeks meanwhile; a seek's state is the nearest one made before its
// frame, played on to it.
namespace {

using vz::FmChip;
using vz::seek::DroneTimeline;

constexpr std::uint32_t every = DroneTimeline::snapshot_every;
std::uint32_t frame_of(std::size_t k) { return std::uint32_t(1 + k * every); }

struct States {
    std::vector<std::uint32_t> words;  // as the page gives them: frame, register << 8 | value
    std::unique_ptr<DroneTimeline> timeline;
    std::vector<FmChip::State> kept;  // state k at frame 1 + k x every
    FmChip chip;                      // at the last state kept
    FmChip::State out;
};

}  // namespace

// A maker of states; its writes go where ds_words points, `count` of them.
VZ_EXPORT States* ds_create(int count) {
    auto* s = new States;
    s->words.resize(2 * static_cast<std::size_t>(count));
    return s;
}
VZ_EXPORT std::uint32_t* ds_words(States* s) { return s->words.data(); }
// The writes in place: the first state made.
VZ_EXPORT void ds_start(States* s) {
    std::vector<vz::seek::TimedWrite> writes;
    for (std::size_t i = 0; i + 1 < s->words.size(); i += 2)
        writes.push_back(
            {s->words[i], std::uint8_t(s->words[i + 1] >> 8), std::uint8_t(s->words[i + 1])});
    s->timeline = std::make_unique<DroneTimeline>(std::move(writes));
    s->kept.reserve((vz::show_frames - 1) / every + 1);
    s->kept.push_back(s->timeline->state(0));
    s->chip.restore(s->kept[0]);
}

// Makes the next state; returns 1 once every one is made.
VZ_EXPORT int ds_build_next(States* s) {
    const std::size_t next = s->kept.size();
    if (frame_of(next) > vz::show_frames) return 1;
    s->timeline->forward(s->chip, frame_of(next - 1), frame_of(next));
    s->chip.save(s->kept.emplace_back());
    return frame_of(next + 1) > vz::show_frames ? 1 : 0;
}
// The frame of the last state made.
VZ_EXPORT std::uint32_t ds_made(States* s) { return frame_of(s->kept.size() - 1); }

// The chip as the uninterrupted show's is when the sound of `frame` begins.
VZ_EXPORT const FmChip::State* ds_state(States* s, std::uint32_t frame) {
    const std::size_t k = std::min<std::size_t>((frame - 1) / every, s->kept.size() - 1);
    FmChip chip;
    chip.restore(s->kept[k]);
    s->timeline->forward(chip, frame_of(k), frame);
    chip.save(s->out);
    return &s->out;
}
