#include "capture/pipeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/capture_error.h"
#include "capture/timing.h"
#include "driver/demo.h"

namespace vz::capture {
namespace {

// Notes what reaches it; can be told to fail at a frame.
struct Recording {
    std::vector<std::string> events;
    std::uint64_t samples = 0;
    std::vector<std::uint64_t> samples_before_frame;  // sound received before each frame
    std::uint32_t finished_with = 0;
};

class RecordingSink final : public FrameSink {
public:
    RecordingSink(Recording& log, bool audio, std::uint32_t fail_at = 0)
        : log_(log), audio_(audio), fail_at_(fail_at) {}
    void frame(std::uint32_t number, const Surface&, const HeadlessPc::Dac&) override {
        if (number == fail_at_) throw CaptureError("cannot write test.out: disk full");
        log_.samples_before_frame.push_back(log_.samples);
    }
    void audio(std::span<const float> samples) override { log_.samples += samples.size(); }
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
bool capture(std::uint32_t esc_at, std::vector<std::unique_ptr<FrameSink>> sinks, std::string& error) {
    HeadlessPc pc({{esc_at, 0x01}});
    Pipeline pipeline(pc, std::move(sinks));
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    return pipeline.finish(error);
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

TEST(Pipeline, AFailingSinkStopsTheCaptureButNotTheShow) {
    Recording failing, other;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    sinks.push_back(sink(other, false));
    sinks.push_back(sink(failing, false, 5));
    std::string error;
    HeadlessPc pc;  // the whole show, far longer than the queue
    {
        Pipeline pipeline(pc, std::move(sinks));
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
        EXPECT_FALSE(pipeline.finish(error));
    }
    EXPECT_EQ(error, "cannot write test.out: disk full");
    EXPECT_EQ(pc.frames(), 5580u);
    EXPECT_EQ(other.samples_before_frame.size(), 5u);  // frames 1-5, then nothing more
    EXPECT_EQ(other.finished_with, 0u);                // nothing was completed
    EXPECT_EQ(failing.finished_with, 0u);
}

}  // namespace
}  // namespace vz::capture
