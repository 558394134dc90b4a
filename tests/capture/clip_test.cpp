// SPDX-License-Identifier: GPL-3.0-or-later
// A clip of a capture: the frames it passes on, how they are numbered, and
// where its sound starts, ends and fades.
#include "capture/clip.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture/timing.h"

namespace vz::capture {
namespace {

struct Seen {
    std::vector<std::pair<char, std::uint32_t>> frames;  // 'f'rame or 'r'epeat, number
    std::vector<float> sound;
    std::uint32_t finished = 0;
};

class Recording final : public FrameSink {
public:
    explicit Recording(Seen& seen) : seen_(seen) {}
    void frame(std::uint32_t n, const Surface&, const Dac&) override {
        seen_.frames.push_back({'f', n});
    }
    void repeat(std::uint32_t n, const Surface&, const Dac&) override {
        seen_.frames.push_back({'r', n});
    }
    void audio(std::span<const float> s) override {
        seen_.sound.insert(seen_.sound.end(), s.begin(), s.end());
    }
    bool wants_audio() const override { return true; }
    void finish(std::uint32_t frames) override { seen_.finished = frames; }

private:
    Seen& seen_;
};

// Plays `frames` frames into a clip, frame n a repeat when `repeats(n)`, the
// sound 1.0 throughout, as the pipeline hands it on: each frame's sound
// before the frame after it.
Seen play(Clip clip, ClipSink::Numbers numbers, std::uint32_t frames,
          bool (*repeats)(std::uint32_t)) {
    Seen seen;
    ClipSink sink(std::make_unique<Recording>(seen), clip, numbers);
    const Surface screen{};
    const Dac dac{};
    for (std::uint32_t n = 1; n <= frames + 1; ++n) {
        const std::uint64_t begin = n >= 2 ? samples_through(n - 2, DroneTrack::rate_hz) : 0;
        const std::uint64_t end = n >= 2 ? samples_through(n - 1, DroneTrack::rate_hz) : 0;
        const std::vector<float> sound(end - begin, 1.0f);
        if (!sound.empty()) sink.audio(sound);
        if (n > frames) break;
        if (repeats(n))
            sink.repeat(n, screen, dac);
        else
            sink.frame(n, screen, dac);
    }
    sink.finish(frames);
    return seen;
}

constexpr std::size_t fade = 497;  // 10 ms at the chip's rate

TEST(ClipSink, PassesTheClipsFramesNumberedAsAsked) {
    const auto odd_repeats = [](std::uint32_t n) { return n % 2 == 1; };
    const Seen show = play({5, 8}, ClipSink::Numbers::show, 20, odd_repeats);
    // Frame 5 repeats 4, which the sink never saw: it comes as a frame.
    EXPECT_EQ(show.frames, (std::vector<std::pair<char, std::uint32_t>>{
                               {'f', 5}, {'f', 6}, {'r', 7}, {'f', 8}}));
    EXPECT_EQ(show.finished, 8u);
    const Seen clip = play({5, 8}, ClipSink::Numbers::clip, 20, odd_repeats);
    EXPECT_EQ(clip.frames, (std::vector<std::pair<char, std::uint32_t>>{
                               {'f', 1}, {'f', 2}, {'r', 3}, {'f', 4}}));
    EXPECT_EQ(clip.finished, 4u);
    // A show that ends inside the clip ends it there.
    EXPECT_EQ(play({5, 80}, ClipSink::Numbers::clip, 20, odd_repeats).finished, 16u);
}

TEST(ClipSink, SoundCoversTheClipAndFadesWhereItCutsTheShow) {
    const auto none = [](std::uint32_t) { return false; };
    struct Case {
        const char* what;
        Clip clip;
        std::uint32_t frames;
        bool fades_in, fades_out;
    };
    const Case cases[] = {
        {"inside the show", {3, 10}, 20, true, true},
        {"from the start", {1, 10}, 20, false, true},
        {"to the show's end: its own fade is the show's", {3, 20}, 20, true, false},
        {"past the show's end", {3, 80}, 20, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = play(c.clip, ClipSink::Numbers::clip, c.frames, none);
        const std::uint64_t first = samples_through(c.clip.first - 1, DroneTrack::rate_hz);
        const std::uint64_t end =
            samples_through(std::min(c.clip.last, c.frames), DroneTrack::rate_hz);
        ASSERT_EQ(seen.sound.size(), end - first);
        for (std::size_t i = 0; i < seen.sound.size(); ++i) {
            double want = 1.0;
            if (c.fades_in && i < fade) want = double(i) / fade;
            const std::size_t from_end = seen.sound.size() - 1 - i;
            if (c.fades_out && from_end < fade) want *= double(from_end) / fade;
            ASSERT_EQ(seen.sound[i], float(want)) << "sample " << i << " of the clip";
        }
    }
}

}  // namespace
}  // namespace vz::capture
