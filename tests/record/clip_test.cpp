// SPDX-License-Identifier: GPL-3.0-or-later
// Clips of the show: each output of --from/--to is the whole show's output cut
// to the clip.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "capture/timing.h"
#include "record/run_recorder.h"

namespace vz::record {
namespace {

using capture::samples_through;

// Records the whole show once, then records clips of it and checks that hashes, sound and PNGs
// equal the matching part of the whole. The helpers split the two kinds of output into comparable
// pieces: wav_samples gives the sound as integers and lines gives one hash line per frame. Frame
// numbers start at 1 and both ends of a clip are included, which is where the offsets of one come
// from. The remaining tests cover ranges that are refused and a show that ends before its clip
// begins.
std::vector<std::int16_t> wav_samples(const std::string& bytes) {
    // 16-bit mono PCM after the 44-byte header the recorder writes.
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// getline drops the line ends, and a final newline adds no empty entry, so the size equals the
// number of frames hashed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Clips : public RecorderRun {};

TEST_F(Clips, EachOutputIsTheWholeShowsCutToTheClip) {
    const Result whole =
        record("--quiet --hashes " + path("all.txt") + " --audio " + path("all.wav") +
               " --frames " + path("all") + " --frame 1000 --frame 1001 --frame 5580");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> all_hashes = lines(slurp(path("all.txt")));
    const std::vector<std::int16_t> all_sound = wav_samples(slurp(path("all.wav")));
    // Asserted because the cases below take iterators up to index 5580.
    ASSERT_EQ(all_hashes.size(), 5580u);

    struct Case {
        const char* options;
        std::uint32_t first, last;
    };
    // Times become the frame on screen at that moment. 1:00 is 60 * 125875 / 1796 = 4205.2 frames
    // in, so frame 4206; 79 s is 5536.8, so frame 5537. The last row is a clip of a single frame.
    const Case cases[] = {
        {"--from 1000 --to 1:00", 1000, 4206},
        {"--to 100", 1, 100},
        {"--from 79s", 5537, 5580},
        {"--from 1001 --to 1001", 1001, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The first frames of the cases all differ, so each clip gets file names of its own.
        const std::string name = std::to_string(c.first);
        const Result r =
            record(std::string("--quiet ") + c.options + " --hashes " + path(name + ".txt") +
                   " --audio " + path(name + ".wav") + " --frames " + path(name) +
                   " --frame 1000 --frame 1001 --frame 5580");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ".done.");
        // The half-open range from first - 1 to last covers frames first to last, inclusive.
        EXPECT_EQ(lines(slurp(path(name + ".txt"))),
                  std::vector<std::string>(all_hashes.begin() + (c.first - 1),
                                           all_hashes.begin() + c.last));
        for (std::uint32_t frame : {1000u, 1001u, 5580u}) {
            const std::string png = "/frame-0" + std::to_string(frame) + ".png";
            // All three frames are requested for each clip. One outside the clip is left out
            // without an error, so its file must not exist.
            const bool inside = frame >= c.first && frame <= c.last;
            ASSERT_EQ(std::filesystem::exists(path(name) + png), inside) << png;
            if (inside) {
                EXPECT_EQ(slurp(path(name) + png), slurp(path("all") + png)) << png;
            }
        }
        const std::vector<std::int16_t> sound = wav_samples(slurp(path(name + ".wav")));
        const std::uint64_t first = samples_through(c.first - 1, 49716);
        ASSERT_EQ(sound.size(), samples_through(c.last, 49716) - first);
        // The 10 ms fades, in where the clip starts later than the show, out
        // where it ends before the show does.
        const std::size_t fade = 497;
        // A clip that starts with the show or ends with it has no added fade on that side, so the
        // comparison runs up to that edge. 10 ms at 49716 Hz is 497 samples.
        const std::size_t begin = c.first == 1 ? 0 : fade;
        const std::size_t end = c.last == 5580 ? sound.size() : sound.size() - fade;
        // Sample i of the clip is sample first + i of the whole. In the one-frame clip, about 709
        // samples long, the two fades overlap and this loop does not run; its length and silent
        // ends are still checked.
        for (std::size_t i = begin; i < end; ++i)
            ASSERT_EQ(sound[i], all_sound[first + i]) << "sample " << i << " of the clip";
        if (c.first > 1) {
            EXPECT_EQ(sound.front(), 0);
        }
        if (c.last < 5580) {
            EXPECT_EQ(sound.back(), 0);
        }
    }
}

// The range itself is valid, but Esc ends the show at frame 50, so the error depends on the key.
// The folder for PNGs may exist, provided it is empty.
TEST_F(Clips, AShowEndedBeforeTheClipIsAnErrorAndWritesNothing) {
    const Result r = record("--esc-at 50 --from 100 --hashes " + path("h.txt") + " --audio " +
                            path("a.wav") + " --frames " + path("png"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vozizora-record: --from: the show ended at frame 50, before frame 100\n");
    EXPECT_FALSE(std::filesystem::exists(path("h.txt")));
    EXPECT_FALSE(std::filesystem::exists(path("a.wav")));
    EXPECT_TRUE(!std::filesystem::exists(path("png")) || std::filesystem::is_empty(path("png")));
}

TEST_F(Clips, ARangeOutOfOrderOrOutOfTheShowIsRefused) {
    struct Case {
        const char* options;
        const char* error;
    };
    // 62.4 s falls in frame 4374 and 1:02 in frame 4346, so the message names frames even when
    // times were given.
    const Case cases[] = {
        {"--from 300 --to 200", "--from: frame 300 is after --to's frame 200"},
        {"--from 62.4 --to 1:02", "--from: frame 4374 is after --to's frame 4346"},
        {"--to 6000", "--to: '6000' is past the end of the show"},
        {"--from x", "--from: 'x' is not a frame number or a time"},
    };
    for (const Case& c : cases) {
        const Result r = record(std::string(c.options) + " --hashes " + path("h.txt"));
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.options << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("h.txt"))) << c.options;
    }
}

}  // namespace
}  // namespace vz::record
