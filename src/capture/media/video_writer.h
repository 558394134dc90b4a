// SPDX-License-Identifier: GPL-3.0-or-later
// The show as a video file, with the FFmpeg libraries. The container follows
// the file name: .mkv is the archival master (FFV1 in RGB, lossless, and FLAC
// at the chip's own rate), .mp4 the copy for players and sites (H.264 4:2:0
// and AAC). One video frame per show frame at 125875/1796 frames a second, or
// a fixed rate where each frame shows what was on screen at its moment.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/frame_sink.h"
#include "capture/media/encoder_plan.h"
#include "capture/media/intra_pool.h"
#include "capture/media/picture_feeder.h"
#include "capture/scale.h"
#include "capture/video_settings.h"
#include "capture/work_queue.h"
#include "files/output_file.h"

namespace vz::capture {

class VideoWriter final : public FrameSink {
public:
    explicit VideoWriter(VideoSettings settings);
    ~VideoWriter() override;

    // Creates the file (under a temporary name), the encoders and the header;
    // throws CaptureError naming the file and the cause.
    void open();
    void frame(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    // A held picture is coded once: the master's later frames reuse its packet
    // (every FFV1 frame is a key frame, so the same bytes decode to the same
    // picture anywhere), the player copy hands x264 the same Y'CbCr picture.
    void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void audio(std::span<const float> samples) override;
    void finish(std::uint32_t frames) override;
    bool wants_audio() const override { return true; }

    struct Encoder;  // FFmpeg's state, kept out of this header
    struct Profile;  // what the master and the player copy each are

private:
    void add_picture();
    void add_sound();
    void open_output();
    void configure_picture(AVCodecContext* context) const;
    MasterPlan pool_plan() const;
    void place(std::uint32_t number, const Surface& screen);
    void encode_picture(const Surface& screen, std::int64_t pts);
    void encode_again(std::int64_t pts);
    void write_picture_packet(AVPacket* packet);
    void write_echo(std::int64_t pts);
    void take_sound(std::span<const float> samples);
    void send_picture(AVFrame* picture);
    void encode_sound(bool last);
    void drain(Encoder& encoder);
    void write_packet(Encoder& encoder, AVPacket* packet);
    [[noreturn]] void fail(int code, const char* doing);

    VideoSettings settings_;
    Container container_ = Container::matroska;
    const Profile* profile_ = nullptr;
    files::OutputFile file_;
    std::unique_ptr<Encoder> video_;
    std::unique_ptr<Encoder> sound_;
    std::unique_ptr<IntraPool> pool_;  // the master's picture encoders
    struct Muxer;
    std::unique_ptr<Muxer> muxer_;
    struct Held;
    std::unique_ptr<Held> held_;  // the picture on screen, once coded
    std::array<std::uint32_t, 256> palette_{};
    std::int64_t next_output_frame_ = 0;
    std::vector<float> pending_sound_;  // at the sound encoder's rate, not yet in a frame
    std::int64_t sound_samples_sent_ = 0;
    std::mutex muxing_;  // the picture and the sound threads share the muxer
    // Their threads use everything above: they go first.
    std::unique_ptr<PictureFeeder> feeder_;    // the player copy's pictures
    std::unique_ptr<WorkQueue> sound_thread_;  // resampling and coding the sound
};

}  // namespace vz::capture
