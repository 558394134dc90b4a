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
#include "platform/vga_timing.h"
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

// The drone's states and samples, made in a worker from the show's register
// writes (which the page's module gives): one pass through the uninterrupted
// show keeps the chip's state every DroneTimeline::snapshot_every frames and
// hands over the samples of each stretch on the way, a stretch at a time so
// that the worker answers meanwhile. The worklet then only copies samples.
namespace {

using vz::FmChip;
using vz::seek::DroneTimeline;

constexpr std::uint32_t every = DroneTimeline::snapshot_every;
std::uint32_t frame_of(std::size_t k) { return std::uint32_t(1 + k * every); }
// The states one whole pass keeps.
constexpr std::size_t state_count = (vz::show_frames - 1) / every + 1;
std::uint64_t first_sample(std::uint32_t frame) {
    return vz::vga::samples_through(frame - 1, FmChip::rate_hz);
}
// The samples made go on past the show's last frame for this many frames: the
// page plays on into them until it sees the end (the shutdown's writes in them).
constexpr std::uint32_t tail_frames = 35;
constexpr std::uint32_t end_frame = vz::show_frames + 1 + tail_frames;
// What a divergence renders: half a second from its frame.
constexpr std::size_t diverged_samples = FmChip::rate_hz / 2;

struct States {
    std::vector<std::uint32_t> words;  // as the page gives them: frame, register << 8 | value
    std::unique_ptr<DroneTimeline> timeline;
    std::vector<FmChip::State> kept;  // state k at frame 1 + k x every
    FmChip chip;                      // where the samples made end
    std::uint32_t made_to = 1;        // the frame whose sound the samples made reach
    std::vector<float> stretch;       // the samples of the last stretch made
    std::uint32_t stretch_from = 1;
    FmChip::State out;
    std::vector<std::uint32_t> diverged_words;
    std::vector<float> diverged;
};

// The uninterrupted chip as it is when the sound of `frame` begins: the
// nearest state kept before it, played on.
void play_to(const States* s, FmChip& chip, std::uint32_t frame) {
    const std::size_t k = std::min<std::size_t>((frame - 1) / every, s->kept.size() - 1);
    chip.restore(s->kept[k]);
    s->timeline->forward(chip, frame_of(k), frame);
}

// The same, but before the writes that sound from there.
void state_before(const States* s, std::uint32_t frame, FmChip::State& state) {
    FmChip chip;
    if (frame > 1) {
        play_to(s, chip, frame - 1);
        std::vector<float> discarded(first_sample(frame) - first_sample(frame - 1));
        chip.render(discarded);
    }
    chip.save(state);
}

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
    s->kept.reserve(state_count);
    s->kept.push_back(s->timeline->state(0));
    s->chip.restore(s->kept[0]);
    s->stretch.reserve(first_sample(end_frame) - first_sample(frame_of(state_count - 1)));
}

// Makes the next stretch of samples, and the state at its end while the show
// lasts; returns 1 once every one is made.
VZ_EXPORT int ds_build_next(States* s) {
    if (s->made_to >= end_frame) return 1;
    const std::uint32_t from = s->made_to;
    const std::uint32_t next = frame_of(s->kept.size());
    const std::uint32_t to = next > vz::show_frames ? end_frame : next;
    s->stretch.resize(first_sample(to) - first_sample(from));
    s->timeline->forward(s->chip, from, to, s->stretch.data());
    s->stretch_from = from;
    s->made_to = to;
    if (to == next) s->chip.save(s->kept.emplace_back());
    return to >= end_frame ? 1 : 0;
}
// The last stretch made: its first frame, its samples and how many.
VZ_EXPORT std::uint32_t ds_stretch_from(States* s) { return s->stretch_from; }
VZ_EXPORT const float* ds_stretch(States* s) { return s->stretch.data(); }
VZ_EXPORT int ds_stretch_size(States* s) { return int(s->stretch.size()); }
// The frame of the last state made.
VZ_EXPORT std::uint32_t ds_made(States* s) { return frame_of(s->kept.size() - 1); }
VZ_EXPORT std::uint32_t ds_end_frame() { return end_frame; }

// The states made, kept by the page between visits with the samples: state k
// is the chip at frame 1 + k x every, ds_kept_count of them, each
// fm_state_size bytes. ds_adopt takes `count` such states back in place of the
// pass (where ds_kept then points, to be filled): every one is made then.
VZ_EXPORT const FmChip::State* ds_kept(States* s) { return s->kept.data(); }
VZ_EXPORT int ds_kept_count(States* s) { return int(s->kept.size()); }
// Any other count than the whole pass's is refused (null).
VZ_EXPORT FmChip::State* ds_adopt(States* s, int count) {
    if (count != int(state_count)) return nullptr;
    s->kept.resize(static_cast<std::size_t>(count));
    s->made_to = end_frame;
    return s->kept.data();
}

// The chip as the uninterrupted show's is when the sound of `frame` begins.
VZ_EXPORT const FmChip::State* ds_state(States* s, std::uint32_t frame) {
    FmChip chip;
    play_to(s, chip, frame);
    chip.save(s->out);
    return &s->out;
}

// A show that parted from the uninterrupted one (an Esc): its writes from the
// frame they were made in, `frame`, on go where ds_diverged_words points
// (`count` pairs, as the page's); ds_diverge renders half a second of its
// sound from the end of that frame and returns where the samples are.
VZ_EXPORT std::uint32_t* ds_diverged_words(States* s, int count) {
    s->diverged_words.resize(2 * static_cast<std::size_t>(count));
    return s->diverged_words.data();
}
VZ_EXPORT const float* ds_diverge(States* s, std::uint32_t frame) {
    state_before(s, frame + 1, s->out);
    vz::web::DroneFeed feed;
    feed.resume(s->out, frame + 1);
    for (std::size_t i = 0; i + 1 < s->diverged_words.size(); i += 2)
        feed.write(s->diverged_words[i], std::uint8_t(s->diverged_words[i + 1] >> 8),
                   std::uint8_t(s->diverged_words[i + 1]));
    s->diverged.resize(diverged_samples);
    feed.render(s->diverged);
    return s->diverged.data();
}
VZ_EXPORT int ds_diverged_size() { return int(diverged_samples); }
