// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pipeline.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/capture_files.h"
#include "capture/drone_track.h"
#include "capture/hash_list.h"
#include "capture/timing.h"
#include "driver/demo.h"

namespace vz::capture {
namespace {

// Notes what reaches it; can be told to fail at a frame.
struct Recording {
    std::vector<std::string> events;
    std::uint64_t samples = 0;
    std::vector<std::uint64_t> samples_before_frame;  // sound received before each frame
    std::vector<std::uint32_t> frames;                // in the order received
    std::vector<std::uint32_t> repeats;               // the frames received as repeats
    std::vector<float> sound;                         // every sample received, in order
    std::uint32_t finished_with = 0;
};

class RecordingSink final : public FrameSink {
public:
    RecordingSink(Recording& log, bool audio, std::uint32_t fail_at = 0)
        : log_(log), audio_(audio), fail_at_(fail_at) {}
    void frame(std::uint32_t number, const Surface&, const Dac&) override {
        if (number == fail_at_) throw CaptureError("cannot write test.out: disk full");
        log_.samples_before_frame.push_back(log_.samples);
        log_.frames.push_back(number);
    }
    void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) override {
        log_.repeats.push_back(number);
        frame(number, screen, dac);
    }
    void audio(std::span<const float> samples) override {
        log_.samples += samples.size();
        log_.sound.insert(log_.sound.end(), samples.begin(), samples.end());
    }
    bool wants_audio() const override { return audio_; }
    void finish(std::uint32_t frames) override { log_.finished_with = frames; }

private:
    Recording& log_;
    bool audio_;
    std::uint32_t fail_at_;
};

std::unique_ptr<FrameSink> sink(Recording& log, bool audio, std::uint32_t fail_at = 0) {
    return std::make_unique<RecordingSink>(log, audio, fail_at);
}

// Plays the show with Esc at the start of frame `esc_at` through a pipeline.
bool capture(std::uint32_t esc_at, std::vector<std::unique_ptr<FrameSink>> sinks,
             std::string& error,
             Pipeline::SoundThread sound_thread = Pipeline::SoundThread::by_cores) {
    HeadlessPc pc({{esc_at, 0x01}});
    Pipeline pipeline(pc, std::move(sinks), {}, {}, sound_thread);
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    const std::vector<std::string> failures = pipeline.finish();
    error = failures.empty() ? "" : failures.front();
    return failures.empty();
}

TEST(Pipeline, EachFrameFollowsTheSoundOfTheFramesBeforeIt) {
    Recording heard, deaf;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(heard, true));
    sinks.push_back(sink(deaf, false));
    std::string error;
    ASSERT_TRUE(capture(100, std::move(sinks), error)) << error;
    ASSERT_EQ(heard.samples_before_frame.size(), 100u);
    for (std::uint32_t n = 1; n <= 100; ++n)
        EXPECT_EQ(heard.samples_before_frame[n - 1], samples_through(n - 1, 49716)) << n;
    EXPECT_EQ(heard.samples, samples_through(100, 49716));
    EXPECT_EQ(heard.finished_with, 100u);
    EXPECT_EQ(deaf.samples, 0u);  // a sink that takes no sound is not sent any
    EXPECT_EQ(deaf.finished_with, 100u);
}

// The sound is the drone of the show's own register writes, each heard from the
// end of the frame it was made in, sample for sample: whichever thread renders
// it, no write is heard early or late and no frame's sound is lost or doubled.
TEST(Pipeline, TheSoundIsTheDroneOfTheWritesEachFrameMade) {
    constexpr std::uint32_t esc_at = 300;  // past the queue's length many times over
    // The writes made before each frame began, taken straight off the bus.
    std::vector<std::vector<RegisterWrite>> writes;
    {
        HeadlessPc pc({{esc_at, 0x01}});
        std::size_t seen = 0;
        RegisterLatch latch;
        pc.set_observer([&](std::uint32_t, const Surface&, const Dac&) {
            writes.emplace_back();
            for (; seen < pc.bus().size(); ++seen)
                if (const auto write = latch.take(pc.bus()[seen])) writes.back().push_back(*write);
        });
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
    }
    std::size_t total_writes = 0;
    for (const auto& frame : writes) total_writes += frame.size();
    ASSERT_GT(total_writes, 0u);

    DroneTrack track;
    std::vector<float> expected;
    for (std::uint32_t n = 1; n <= writes.size(); ++n) {
        const std::span<const float> sound = track.render_through(n - 1);
        expected.insert(expected.end(), sound.begin(), sound.end());
        for (const auto& [reg, value] : writes[n - 1]) track.write(reg, value);
    }
    const std::span<const float> last = track.render_last(std::uint32_t(writes.size()));
    expected.insert(expected.end(), last.begin(), last.end());

    for (const auto& [name, where] :
         {std::pair{"on the sound thread", Pipeline::SoundThread::own},
          std::pair{"on the capture thread", Pipeline::SoundThread::capture}}) {
        Recording heard;
        std::vector<std::unique_ptr<FrameSink>> sinks;
        sinks.push_back(sink(heard, true));
        std::string error;
        ASSERT_TRUE(capture(esc_at, std::move(sinks), error, where)) << name << ": " << error;
        ASSERT_EQ(heard.frames.size(), writes.size()) << name;
        ASSERT_EQ(heard.sound.size(), expected.size()) << name;
        EXPECT_TRUE(heard.sound == expected) << name;
    }
}

// Each output stands on its own: a sink that fails is dropped, whether it
// fails on a frame or while finishing, and the others are completed.
TEST(Pipeline, AFailingSinkIsDroppedAndTheOthersGoOn) {
    Recording failing, other, heard;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(failing, false, 5));
    sinks.push_back(sink(other, false));
    sinks.push_back(sink(heard, true));
    HeadlessPc pc;  // the whole show, far longer than the queue
    std::vector<std::string> failures;
    {
        Pipeline pipeline(pc, std::move(sinks));
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
        failures = pipeline.finish();
    }
    EXPECT_EQ(failures, std::vector<std::string>{"cannot write test.out: disk full"});
    EXPECT_EQ(pc.frames(), show_frames);
    EXPECT_EQ(failing.frames.size(), 4u);  // frames 1-4, then nothing more
    EXPECT_EQ(failing.finished_with, 0u);
    EXPECT_EQ(other.frames.size(), 5580u);  // repeats among them
    EXPECT_EQ(other.finished_with, 5580u);
    EXPECT_EQ(heard.samples, samples_through(5580, 49716));
}

// A stop asked for at a frame leaves the show at the next frame's start, and
// no sink is finished.
TEST(Pipeline, AStopLeavesTheShowAndFinishesNoSink) {
    Recording log;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(log, true));
    HeadlessPc pc;
    std::atomic<bool> stop = false;  // set on the capture thread, read on both
    Pipeline pipeline(
        pc, std::move(sinks),
        [&stop](std::uint32_t frame) {
            if (frame >= 40) stop = true;
        },
        [&stop] { return stop.load(); });
    auto show = std::make_unique<Show>(pc);
    EXPECT_THROW(demo_main(*show), CaptureStopped);
    pipeline.abandon();
    EXPECT_LT(pc.frames(), 5580u);
    EXPECT_EQ(log.finished_with, 0u);
}

// What each frame showed, seen directly by the headless PC's observer.
struct Shown {
    unsigned long long screen, dac;  // XXH64 of each
    std::size_t bus_events;          // on the bus before the frame began
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> frames_shown(std::uint32_t esc_at) {
    HeadlessPc pc({{esc_at, 0x01}});
    std::vector<Shown> shown;
    pc.set_observer([&](std::uint32_t, const Surface& screen, const Dac& dac) {
        shown.push_back({XXH64(screen.data(), screen.size(), 0), XXH64(dac.data(), dac.size(), 0),
                         pc.bus().size()});
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    return shown;
}

using PipelineFiles = CaptureFiles;

// A held picture is queued once and reaches the sinks as repeats of its first
// frame; every frame still arrives, in order, with the picture it showed.
TEST_F(PipelineFiles, HeldPicturesArriveAsRepeatsAndEveryFrameAsShown) {
    constexpr std::uint32_t esc_at = 400;  // act one's held captions and fades
    const std::vector<Shown> shown = frames_shown(esc_at);
    std::vector<std::uint32_t>
        held;  // frames that show what the one before did, with no writes between
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (shown[i] == shown[i - 1]) held.push_back(static_cast<std::uint32_t>(i + 1));
    ASSERT_GT(held.size(), 50u);

    Recording log;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(log, true));
    auto list = std::make_unique<HashList>();
    list->open(path("h.txt"));
    std::string error;
    sinks.push_back(std::move(list));
    ASSERT_TRUE(capture(esc_at, std::move(sinks), error)) << error;

    EXPECT_EQ(log.repeats, held);
    ASSERT_EQ(log.frames.size(), shown.size());
    for (std::uint32_t n = 1; n <= log.frames.size(); ++n) {
        EXPECT_EQ(log.frames[n - 1], n);
        EXPECT_EQ(log.samples_before_frame[n - 1], samples_through(n - 1, 49716)) << n;
    }
    std::ifstream in(path("h.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), shown.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016llx %016llx", i + 1, shown[i].screen,
                      shown[i].dac);
        EXPECT_EQ(lines[i], line);
    }
}

// The same picture is not a repeat when the palette changed or the chip was
// written to since the frame before: those writes must sound from that frame on.
TEST(Pipeline, APaletteChangeOrRegisterWriteEndsAHeldPicture) {
    HeadlessPc pc;
    Recording log;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(log, true));
    Pipeline pipeline(pc, std::move(sinks));
    const auto next_frame = [&pc] {
        while (!pc.retrace_active()) {}
    };
    next_frame();  // 1
    next_frame();  // 2: held
    pc.fm_select(0xB0);
    pc.fm_data(0x20);
    next_frame();  // 3: after a write
    next_frame();  // 4: held
    const std::uint8_t red[] = {63, 0, 0};
    pc.load_dac(0, 1, red);
    next_frame();  // 5: a new palette
    next_frame();  // 6: held
    std::string error;
    const std::vector<std::string> failures = pipeline.finish();
    ASSERT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(log.repeats, (std::vector<std::uint32_t>{2, 4, 6}));
    EXPECT_EQ(log.frames, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vz::capture
