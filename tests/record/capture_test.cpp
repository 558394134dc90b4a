// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's captures, read back: video through libavformat, WAV and PNG
// by their bytes, each against the frames the show plays in this process.
#include <gtest/gtest.h>
#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "capture/media/video_writer.h"
#include "capture/scale.h"
#include "capture/timing.h"
#include "driver/demo.h"
#include "platform/headless.h"
#include "record/run_recorder.h"
#include "support/png_reader.h"
#include "support/surface_compare.h"

namespace vz::record {
namespace {

using capture::samples_through;

// Runs the recorder with capture options and checks the files it leaves by decoding them and
// comparing them with frames that the show, played inside the test process, hands to an observer.
// play_until supplies those frames and expected_rgb turns one into the pixels a scaled picture
// should hold, while read_media decodes a video into a Media for the tests to inspect. WAV sound
// is read by byte offset. Frame n of the show sits at index n - 1 of the frames vector, so the
// in-process run must reach at least the last frame recorded. Further tests cover refused options,
// repeatable bytes and writes that fail.
struct Frame {
    Surface screen;
    Dac dac;
};

// The frames the show plays with Esc pressed at the start of frame `esc_at`.
std::vector<Frame> play_until(std::uint32_t esc_at) {
    // A key event is a frame number and a scan code. 0x01 is Esc going down, the same code that
    // the recorder's --esc-at produces, so both runs end on the same frame.
    HeadlessPc pc({{esc_at, 0x01}});
    std::vector<Frame> frames;
    // The observer gets references to the frame just shown, so it stores copies, one entry per
    // frame. It has to be in place before demo_main runs, or the first frames would be missed.
    pc.set_observer([&](std::uint32_t, const Surface& screen, const Dac& dac) {
        frames.push_back({screen, dac});
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    return frames;
}

// A frame as 0x00RRGGBB per pixel, scaled by whole factors.
std::vector<std::uint32_t> expected_rgb(const Frame& frame, capture::Scale scale) {
    const int width = surface_width * scale.x, height = surface_height * scale.y;
    const auto colours = rgb_palette(frame.dac);
    std::vector<std::uint32_t> rgb(std::size_t(width) * height);
    // Integer division gives every block of scale.x by scale.y output pixels the colour of one
    // show pixel. At 2x3, output pixel (5, 7) takes show pixel (2, 2), which is index 2 * 320 + 2
    // = 642.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb[std::size_t(y) * width + x] =
                colours[frame.screen[(y / scale.y) * surface_width + x / scale.x]];
    return rgb;
}

// Everything a test asks of a video file.
struct Media {
    // Stays empty when the file opens. A test checks it first, because after a failed open the
    // other fields still hold their defaults.
    std::string error;
    int width = 0, height = 0;
    AVRational pixel_shape{0, 1};  // the stream's sample aspect ratio
    std::string video_codec, audio_codec;
    AVRational frame_rate{0, 1};
    AVRational video_time_base{0, 1};
    // Filled whether or not pictures are kept, so its size counts the decoded pictures even when
    // the pictures vector is empty.
    std::vector<std::int64_t> pts;                     // per decoded picture, in video_time_base
    std::vector<std::vector<std::uint32_t>> pictures;  // as 0x00RRGGBB, when asked for
    int sample_rate = 0;
    std::int64_t samples = 0;
    // One value per sample in the range -1 to 1, whatever format the decoder delivers, so ending()
    // can judge FLAC, AAC and WAV sound alike.
    std::vector<float> sound;  // decoded, as full-scale floats
    double duration_seconds = 0;
};

// Opens one decoder per stream, feeds packets in file order, and collects whatever each decoder
// has ready after every packet. When the packets run out, each decoder is flushed, since it may
// still hold frames. With keep_pictures false the pixels are not converted or stored, which suits
// a test that needs only sizes and codecs.
Media read_media(const std::string& path, bool keep_pictures) {
    Media media;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        media.error = "cannot open " + path;
        return media;
    }
    // Closes the input on return. The lambda is needed because avformat_close_input takes the
    // address of the pointer, not the pointer itself.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owned(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    // Reads ahead in the file to fill in what the header may not state, such as the average frame
    // rate copied below.
    avformat_find_stream_info(format, nullptr);
    // FFmpeg gives the container's duration in units of 1/AV_TIME_BASE second, that is, in
    // microseconds.
    media.duration_seconds = double(format->duration) / AV_TIME_BASE;
    // Keyed by stream index, which is what each packet carries to say whose data it is.
    std::map<int, AVCodecContext*> decoders;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, stream->codecpar);
        avcodec_open2(context, codec, nullptr);
        decoders[int(i)] = context;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            media.width = stream->codecpar->width;
            media.height = stream->codecpar->height;
            media.pixel_shape = stream->sample_aspect_ratio;
            // This is the decoder's name, so the tests compare against names such as ffv1 and
            // h264.
            media.video_codec = codec->name;
            media.frame_rate = stream->avg_frame_rate;
            media.video_time_base = stream->time_base;
        } else {
            media.audio_codec = codec->name;
            media.sample_rate = stream->codecpar->sample_rate;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* to_rgb = nullptr;
    // Empties one decoder of the frames it has ready. One packet may yield no frame, one or
    // several, so the loop runs until the decoder reports that it needs more input or has reached
    // its end. The same AVFrame is reused, as each receive call drops the previous contents first.
    const auto take = [&](AVCodecContext* context) {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (context->codec_type == AVMEDIA_TYPE_AUDIO) {
                media.samples += frame->nb_samples;
                // Takes one value per sample from the first data plane, which fits mono sound.
                // 16-bit samples are divided by 32768, so -16384 becomes -0.5, and anything else
                // is read as floats that are already at full scale.
                for (int i = 0; i < frame->nb_samples; ++i)
                    media.sound.push_back(
                        frame->format == AV_SAMPLE_FMT_S16
                            ? reinterpret_cast<const std::int16_t*>(frame->data[0])[i] / 32768.0f
                            : reinterpret_cast<const float*>(frame->data[0])[i]);
                continue;
            }
            // Recorded before the early exit below, so that the timing is complete even without
            // pictures.
            media.pts.push_back(frame->best_effort_timestamp);
            if (!keep_pictures) continue;
            // Returns the same context while size and format stay the same and replaces it when
            // they change. Source and target sizes are equal, so this converts the pixel format
            // without scaling.
            to_rgb = sws_getCachedContext(to_rgb, frame->width, frame->height,
                                          AVPixelFormat(frame->format), frame->width, frame->height,
                                          AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            // BGR0 stores the bytes blue, green, red and one unused byte. On a little-endian
            // machine that reads as 0x00RRGGBB in a 32-bit integer, the layout expected_rgb uses.
            std::vector<std::uint32_t> rgb(std::size_t(frame->width) * frame->height);
            std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(rgb.data())};
            const int strides[1] = {frame->width * 4};
            sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
            // The unused fourth byte has no defined value, so it is cleared; otherwise equal
            // colours could compare as different.
            for (auto& pixel : rgb) pixel &= 0xFFFFFF;
            media.pictures.push_back(std::move(rgb));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* context = decoders[packet->stream_index];
        avcodec_send_packet(context, packet);
        // The decoder keeps its own reference to the data it needs, so the packet can be released
        // at once and reused for the next read.
        av_packet_unref(packet);
        take(context);
    }
    // A null packet tells a decoder that the input has ended, and it then gives up the frames it
    // held back, for instance for reordering. Without this step the last pictures of an H.264 file
    // could be missing from the counts.
    for (auto& [index, context] : decoders) {
        avcodec_send_packet(context, nullptr);
        take(context);
        // The binding is a reference, so freeing also sets the map's pointer to null.
        avcodec_free_context(&context);
    }
    sws_freeContext(to_rgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return media;
}

// How far a sound ends from silence, against the largest step between two
// samples of its steady part: a cut-off wave ends in a click larger than
// anything the drone does.
struct Ending {
    float last;
    float largest_step;
};

// The last 2000 samples are left out of the step search, because the sound fades out there and the
// end itself must not raise the limit it is judged by. Empty sound yields 1.0 against 0, and sound
// of 2000 samples or fewer has a largest step of 0, so in both cases the test's "last <
// largest_step" fails rather than passing with nothing measured.
Ending ending(const std::vector<float>& sound) {
    Ending e{sound.empty() ? 1.0f : std::abs(sound.back()), 0.0f};
    for (std::size_t i = 1; i + 2000 < sound.size(); ++i)
        e.largest_step = std::max(e.largest_step, std::abs(sound[i] - sound[i - 1]));
    return e;
}

// Turns the 16-bit samples after the 44-byte header into floats, scaled like the sound from
// read_media. The condition at + 1 < size leaves out a lone trailing byte.
std::vector<float> wav_sound(const std::string& bytes) {
    std::vector<float> sound;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        std::int16_t sample;
        // Copied with memcpy because a char buffer may not be read through an int16_t pointer.
        std::memcpy(&sample, bytes.data() + at, 2);
        sound.push_back(sample / 32768.0f);
    }
    return sound;
}

// Counts two bytes per sample after the 44-byte header. A file too short for the header gives -1,
// which no expected count can equal, so it is not mistaken for a valid file with no sound.
std::int64_t wav_samples(const std::string& bytes) {
    return bytes.size() < 44 ? -1 : std::int64_t(bytes.size() - 44) / 2;
}

// Esc at the start of frame 31 ends the show once that frame is on screen:
// 31 frames, inside the first caption's fade.
constexpr std::uint32_t esc_at = 31;
// Esc at frame N leaves N frames on screen here, so the count equals the key's frame. It has its
// own name because the tests use it as a number of frames.
constexpr std::uint32_t shown = esc_at;

// Checks the lossless master completely: codecs, size, time stamps, sound length, a quiet ending
// and each pixel of each frame. The scale 2x3 differs in x and y, so swapped factors would show up
// as 960x400 instead of 640x600.
TEST_F(RecorderRun, LosslessVideoHoldsExactlyTheFramesShownWithTheirSound) {
    const std::string mkv = (dir / "show.mkv").string();
    const Result r =
        record("--esc-at " + std::to_string(esc_at) + " --video " + mkv + " --scale 2x3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ".done.");
    EXPECT_EQ(r.err, "");  // not a terminal: no progress line
    const Media media = read_media(mkv, true);
    ASSERT_EQ(media.error, "");
    EXPECT_EQ(media.video_codec, "ffv1");
    EXPECT_EQ(media.audio_codec, "flac");
    EXPECT_EQ(media.width, 640);
    EXPECT_EQ(media.height, 600);
    // Matroska keeps time in nanoseconds and stamps in milliseconds: the rate
    // it reports is the nearest the nanosecond frame duration allows, and each
    // frame's stamp is its exact moment rounded to the millisecond.
    EXPECT_NEAR(av_q2d(media.frame_rate), 125875.0 / 1796, 1e-5);
    ASSERT_EQ(media.pts.size(), shown);
    // The tolerance of 0.0005 s is half of Matroska's millisecond step. Frame index 1 is due at
    // 14.268 ms and is stamped 14 ms, an error of 0.268 ms.
    for (std::size_t i = 0; i < media.pts.size(); ++i)
        EXPECT_NEAR(double(media.pts[i]) * av_q2d(media.video_time_base), i * 1796.0 / 125875,
                    0.0005)
            << i;
    EXPECT_EQ(media.sample_rate, 49716);
    // The sound must last as long as the frames do, so its length is worked out from the frame
    // count and not from the video file.
    EXPECT_EQ(media.samples, std::int64_t(samples_through(shown, 49716)));
    EXPECT_NEAR(media.duration_seconds, shown * 1796.0 / 125875, 0.002);
    const Ending end = ending(media.sound);
    EXPECT_LT(end.last, end.largest_step) << "the sound ends in a click";
    const std::vector<Frame> frames = play_until(esc_at);
    // Both sizes are asserted because the loop below indexes the two vectors together.
    ASSERT_EQ(frames.size(), shown);
    ASSERT_EQ(media.pictures.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(media.pictures[i] == expected_rgb(frames[i], {2, 3})) << "frame " << i + 1;
    // The video is the one file left in the folder, so no temporary remains either.
    EXPECT_EQ(files(), std::vector<std::string>{"show.mkv"});
}

// A clip's video is the show's frames of the clip, timed from 0, with the
// sound of those frames.
TEST_F(RecorderRun, ClipVideoHoldsTheClipsFramesFromTimeZero) {
    const std::string mkv = (dir / "clip.mkv").string();
    // The end is given as a time: 8.98 s * 125875 / 1796 is 629.4 frames, so frame 630 is on
    // screen then. The clip is frames 600 to 630, which makes 31.
    const Result r = record("--from 600 --to 8.98s --video " + mkv);
    ASSERT_EQ(r.status, 0) << r.err;
    const Media media = read_media(mkv, true);
    ASSERT_EQ(media.error, "");
    // Runs slightly past the clip's last frame, so that index 599 + 30 = 629 exists.
    const std::vector<Frame> frames = play_until(632);
    ASSERT_EQ(media.pictures.size(), 31u);
    for (std::size_t i = 0; i < media.pictures.size(); ++i) {
        // The stamps are compared with i, the position within the clip, and not with 599 + i: the
        // clip's clock starts at zero.
        EXPECT_NEAR(double(media.pts[i]) * av_q2d(media.video_time_base), i * 1796.0 / 125875,
                    0.0005)
            << i;
        EXPECT_TRUE(media.pictures[i] == expected_rgb(frames[599 + i], {1, 1}))
            << "frame " << 600 + i;
    }
    // samples_through counts from the start of the show, so the clip's length is the total through
    // frame 630 less the total through frame 599.
    EXPECT_EQ(media.samples,
              std::int64_t(samples_through(630, 49716) - samples_through(599, 49716)));
}

// Without --scale, the master keeps the show's own pixels and records their
// shape; the copy for sites is scaled to square pixels.
TEST_F(RecorderRun, EachVideoTypeHasItsOwnDefaultScale) {
    // Both defaults describe a 4:3 picture. 320x200 with pixels of shape 5:6 is 266.7 by 200, and
    // 1600x1200 with square pixels is 4:3 as it stands, which is the show's size scaled by 5x6.
    const struct {
        const char* name;
        int width, height;
        AVRational shape;
    } cases[] = {{"own.mkv", 320, 200, {5, 6}}, {"own.mp4", 1600, 1200, {1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        const Result r = record("--esc-at 3 --video " + path);
        ASSERT_EQ(r.status, 0) << r.err;
        const Media media = read_media(path, false);
        ASSERT_EQ(media.error, "");
        EXPECT_EQ(media.width, c.width);
        EXPECT_EQ(media.height, c.height);
        // av_cmp_q compares values, so an unreduced 10:12 would also match 5:6. The default 0:1 in
        // Media equals neither case.
        EXPECT_EQ(av_cmp_q(media.pixel_shape, c.shape), 0)
            << media.pixel_shape.num << ":" << media.pixel_shape.den;
    }
}

// The show runs at about 70.09 frames a second, so a 60 Hz file has to leave some frames out. The
// test works out which show frame belongs to each output frame and compares their pixels.
TEST_F(RecorderRun, FixedRateVideoShowsTheFrameOnScreenAtEachMoment) {
    const std::string mkv = (dir / "show60.mkv").string();
    const Result r =
        record("--esc-at " + std::to_string(esc_at) + " --video " + mkv + " --fps 60 --scale 1x1");
    ASSERT_EQ(r.status, 0) << r.err;
    const Media media = read_media(mkv, true);
    ASSERT_EQ(media.error, "");
    EXPECT_EQ(media.frame_rate.num, 60);
    EXPECT_EQ(media.frame_rate.den, 1);
    // Output frame i starts at i/60 s; it shows the show frame on screen then.
    const std::int64_t outputs = (std::int64_t(shown) * 60 * 1796 + 125875 - 1) / 125875;
    const std::vector<Frame> frames = play_until(esc_at);
    ASSERT_EQ(std::int64_t(media.pictures.size()), outputs);
    for (std::int64_t i = 0; i < outputs; ++i) {
        // Rounds down to the frame already on screen. Output 5 falls at 5.84 and shows index 5,
        // output 6 falls at 7.01 and shows index 7, so index 6 is skipped. The last output, 26,
        // gives 30, the final show frame.
        const std::int64_t on_screen = i * 125875 / (60 * 1796);
        EXPECT_TRUE(media.pictures[i] == expected_rgb(frames[on_screen], {1, 1}))
            << "output frame " << i;
    }
    // The fixed rate changes only which pictures are taken; the sound still lasts as long as the
    // show's own frames.
    EXPECT_EQ(media.samples, std::int64_t(samples_through(shown, 49716)));
}

// The MP4 is lossy, so its timing and format are checked exactly but its picture only by average
// error, and its sound by length and ending.
TEST_F(RecorderRun, UploadVideoIsH264AtTheShowsRateWithAac) {
    const std::string mp4 = (dir / "show.mp4").string();
    const Result r = record("--esc-at " + std::to_string(esc_at) + " --video " + mp4);
    ASSERT_EQ(r.status, 0) << r.err;
    const Media media = read_media(mp4, true);
    ASSERT_EQ(media.error, "");
    EXPECT_EQ(media.video_codec, "h264");
    EXPECT_EQ(media.audio_codec, "aac");
    EXPECT_EQ(media.width, 1600);
    EXPECT_EQ(media.height, 1200);
    // Exact equality holds only if the file stores the rate as the fraction itself, with no
    // rounding to a decimal.
    EXPECT_EQ(av_q2d(media.frame_rate), 125875.0 / 1796);
    ASSERT_EQ(media.pts.size(), shown);
    // The stream's clock counts show frames exactly.
    for (std::size_t i = 0; i < media.pts.size(); ++i)
        EXPECT_EQ(av_rescale_q(media.pts[i], media.video_time_base, {1796, 125875}),
                  std::int64_t(i));
    EXPECT_EQ(media.sample_rate, 48000);
    // AAC codes whole frames of 1024 samples.
    EXPECT_NEAR(double(media.samples), double(samples_through(shown, 48000)), 1024);
    const Ending end = ending(media.sound);
    EXPECT_LT(end.last, end.largest_step) << "the sound ends in a click";
    // Lossy, but close: the mean error per colour component stays small.
    const std::vector<Frame> frames = play_until(esc_at);
    // The last frame stands for all of them. 5x6 is the MP4's default scale, so the expected
    // picture is 1600x1200 like the decoded one.
    const std::vector<std::uint32_t> want = expected_rgb(frames[shown - 1], {5, 6});
    double error = 0;
    // Adds up the absolute difference of blue, green and red for each pixel. The components become
    // int before the subtraction, because 10 - 12 in unsigned arithmetic would wrap to a huge
    // value.
    for (std::size_t p = 0; p < want.size(); ++p)
        for (int shift : {0, 8, 16})
            error += std::abs(int((want[p] >> shift) & 0xFF) -
                              int((media.pictures.back()[p] >> shift) & 0xFF));
    // Dividing by three components per pixel gives the mean error on the scale of 0 to 255; it
    // must stay under 2.
    EXPECT_LT(error / (3.0 * want.size()), 2.0);
}

// A held picture is coded once and its repeats reuse it: the file decodes to
// the same pictures, at the same moments, as one where every frame was coded
// afresh (the master: exactly the frames shown).
TEST_F(RecorderRun, HeldPicturesDecodeAsIfEachFrameWereCodedAfresh) {
    av_log_set_level(AV_LOG_ERROR);         // x264's statistics
    constexpr std::uint32_t through = 400;  // act one's held captions and fades
    const std::vector<Frame> frames = play_until(through);
    std::size_t held = 0;
    // Screen and palette must both match. During a palette fade the screen can stay the same while
    // the colours change, and such a frame is not a repeat. The first frame has nothing before it,
    // so it does not count.
    const auto same_as_before = [&](std::size_t i) {
        return i > 0 && frames[i].screen == frames[i - 1].screen &&
               frames[i].dac == frames[i - 1].dac;
    };
    for (std::size_t i = 0; i < frames.size(); ++i) held += same_as_before(i);
    // Guards the test itself: without a good number of held frames both files would be made by the
    // same calls and the comparison would prove nothing.
    ASSERT_GT(held, 50u);
    // An fps of 0 keeps the show's own rate, with one picture per frame; 60 resamples, so that
    // held frames also meet dropped ones.
    const struct {
        const char* name;
        int fps;
    } cases[] = {{"held.mkv", 0}, {"held60.mkv", 60}, {"held.mp4", 0}, {"held60.mp4", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Media decoded[2];
        // The flag doubles as the index into decoded: 0 is the file with each frame coded, 1 the
        // one with repeats. The prefixes f- and r- keep the two files apart.
        for (const bool repeats : {false, true}) {
            const std::string path =
                (dir / ((repeats ? "r-" : "f-") + std::string(c.name))).string();
            capture::VideoWriter writer({path, {1, 1}, c.fps});
            ASSERT_NO_THROW(writer.open());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                // The writer numbers frames from 1, and a repeat still gets its own number, so the
                // numbering has no gaps.
                const auto number = std::uint32_t(i + 1);
                if (repeats && same_as_before(i))
                    writer.repeat(number, frames[i].screen, frames[i].dac);
                else
                    writer.frame(number, frames[i].screen, frames[i].dac);
            }
            ASSERT_NO_THROW(writer.finish(std::uint32_t(frames.size())));
            decoded[repeats] = read_media(path, true);
            ASSERT_EQ(decoded[repeats].error, "");
        }
        // The two files are compared with each other, since an MP4 is lossy and cannot be held
        // against the exact frames.
        ASSERT_EQ(decoded[1].pts, decoded[0].pts);
        ASSERT_EQ(decoded[1].pictures.size(), decoded[0].pictures.size());
        for (std::size_t i = 0; i < decoded[0].pictures.size(); ++i)
            EXPECT_TRUE(decoded[1].pictures[i] == decoded[0].pictures[i]) << "output frame " << i;
        // The master at the show's rate is lossless and has one picture per frame, so it can also
        // be checked against the source. This rules out both files being wrong in the same way.
        if (c.fps == 0 && std::string(c.name).ends_with(".mkv")) {
            ASSERT_EQ(decoded[1].pictures.size(), frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i)
                EXPECT_TRUE(decoded[1].pictures[i] == expected_rgb(frames[i], {1, 1}))
                    << "frame " << i + 1;
        }
    }
}

// The same arguments make the same bytes, run after run and on one core or
// many: no dates or random identifiers in the files, no thread count taken
// from the machine. So do a budget and jobs the user sets, which x264's
// threads then follow (sliced at 16x16).
TEST_F(RecorderRun, VideosAreTheSameBytesOnEveryRunAndCoreCount) {
    const struct {
        const char* name;
        std::string args;
    } cases[] = {
        {"v.mkv", ""},
        {"v.mp4", ""},
        {"v.mkv", " --jobs 3 --memory-budget 64M"},
        {"v.mp4", " --jobs 3 --memory-budget 300M"},
        {"v.mp4", " --scale 16x16 --to 3"},
    };
    for (const auto& c : cases) {
        std::string first;
        // The second run is pinned to one core by a command prefix. Both runs write to the same
        // path, so the name cannot cause a difference, and the first run's bytes are kept in
        // memory.
        for (const std::string cores : {"", "taskset -c 0 "}) {
            const std::string file = (dir / c.name).string();
            const Result r = record("--esc-at 40 --video " + file + c.args, cores);
            ASSERT_EQ(r.status, 0) << c.name << c.args << ": " << r.err;
            const std::string bytes = slurp(file);
            if (first.empty()) {
                first = bytes;
                continue;
            }
            // Only the common length is searched, since mismatch would otherwise read past the
            // shorter file. The files are equal when that search reaches its end and the sizes
            // agree.
            const std::size_t common = std::min(bytes.size(), first.size());
            const auto differ = std::mismatch(bytes.begin(), bytes.begin() + common, first.begin());
            const std::size_t at = std::size_t(differ.first - bytes.begin());
            EXPECT_TRUE(at == common && bytes.size() == first.size())
                << c.name << c.args << " " << cores << ": first differs at byte " << at << " of "
                << bytes.size() << " (the first run's: " << first.size() << ")";
        }
    }
}

// Checks the sample count, the header's rate, that the sound is loud near the end and that it
// still finishes without a click, at the default rate and at a chosen one.
TEST_F(RecorderRun, WavLastsExactlyAsLongAsTheFrames) {
    struct Case {
        std::string rate;
        int hz;
    };
    for (const Case& c : {Case{"", 49716}, Case{" --rate 44100", 44100}}) {
        const std::string wav = (dir / "drone.wav").string();
        const Result r = record("--esc-at " + std::to_string(esc_at) + " --audio " + wav + c.rate);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = slurp(wav);
        EXPECT_EQ(wav_samples(bytes), std::int64_t(samples_through(shown, c.hz))) << c.hz;
        std::uint32_t rate = 0;
        // A WAV header keeps its sample rate as four bytes at offset 24, so at least 28 bytes are
        // needed. With fewer, rate stays 0 and the comparison fails.
        if (bytes.size() >= 28) std::memcpy(&rate, bytes.data() + 24, 4);
        EXPECT_EQ(rate, std::uint32_t(c.hz));
        // The drone sounds from the first frame on: well above silence at the end.
        std::int16_t peak = 0;
        // Looks at the last 2000 bytes, which are 1000 samples or about 20 ms at 49716 Hz, and
        // keeps the loudest.
        for (std::size_t at = bytes.size() - 2000; at + 1 < bytes.size(); at += 2) {
            std::int16_t sample;
            std::memcpy(&sample, bytes.data() + at, 2);
            peak = std::max<std::int16_t>(peak, std::int16_t(std::abs(sample)));
        }
        EXPECT_GT(peak, 1000) << c.hz;
        const Ending end = ending(wav_sound(bytes));
        EXPECT_LT(end.last, end.largest_step) << c.hz << " Hz: the sound ends in a click";
    }
}

// Stepping by 12 starts at frame 1 and gives 1, 13 and 25; 37 would lie past the 31 frames shown.
// Frames 30 and 2 are added by name, out of order on purpose of the check.
TEST_F(RecorderRun, ChosenFramesBecomeIndexedPngs) {
    const Result r = record("--esc-at " + std::to_string(esc_at) + " --frames " +
                            (dir / "png").string() + " --frames-every 12 --frame 30 --frame 2");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "png"))
        names.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order. The numbers are padded to five digits, so sorting the
    // names also sorts the frames.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"frame-00001.png", "frame-00002.png", "frame-00013.png",
                                        "frame-00025.png", "frame-00030.png"}));
    const std::vector<Frame> frames = play_until(esc_at);
    const test::DecodedPng picture = test::read_png((dir / "png" / "frame-00030.png").string());
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
    EXPECT_EQ(picture.color_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(picture.palette.size(), 256u);
    // Asserted before the copy below, which writes as many bytes as the picture holds into one
    // Surface.
    ASSERT_EQ(picture.pixels.size(), std::size_t(surface_bytes));
    auto decoded = std::make_unique<Surface>();
    std::copy(picture.pixels.begin(), picture.pixels.end(), decoded->begin());
    EXPECT_SURFACE_EQ(*decoded, frames[29].screen);
    // The palette holds three components per colour, so the green of entry i is at 3 * i + 1.
    // Frame 30 is index 29.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(picture.palette[i].green, dac_to_8bit(frames[29].dac[3 * i + 1])) << i;
}

// Each row holds bad options and a fragment that the message must contain. Status 2, empty
// standard output and an empty folder together show that the recorder stopped before playing or
// creating a file. The 17x1 row sits just above the factor 16 that another test uses successfully.
TEST_F(RecorderRun, CaptureMistakesAreCaughtBeforeAnythingIsWritten) {
    struct Case {
        std::string args;
        std::string message;
    };
    const std::string out = (dir / "out").string();
    const Case cases[] = {
        {"--video " + out + ".avi", ".avi"},
        {"--video " + out, "neither .mkv nor .mp4"},
        {"--video " + out + ".mkv --scale 0x6", "0x6"},
        {"--video " + out + ".mkv --scale 17x1", "17x1"},
        {"--video " + out + ".mkv --scale 5", "'5'"},
        {"--audio " + out + ".wav --rate 10", "'10'"},
        {"--audio " + out + ".wav --rate 48k", "48k"},
        {"--rate 48000", "--audio"},
        {"--video " + out + ".mkv --fps 0", "--fps"},
        {"--frames " + out + " --frames-every 0", "--frames-every"},
        {"--frame 3", "--frames"},
        {"--video " + (dir / "no" / "v.mkv").string(), (dir / "no" / "v.mkv").string()},
        {"--audio " + (dir / "no" / "a.wav").string(), (dir / "no" / "a.wav").string()},
        {"--frames " + (dir / "no" / "deeper").string(), (dir / "no" / "deeper").string()},
    };
    for (const Case& c : cases) {
        const Result r = record(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_TRUE(files().empty()) << c.args;
    }
}

// A disk that fills up mid-capture: the file-size limit makes writes fail with
// EFBIG, as a full disk fails them, and sends SIGXFSZ, which the recorder
// ignores whether or not its parent did.
TEST_F(RecorderRun, AFullDiskIsReportedAndLeavesNoPartialFile) {
    const std::string names[] = {"show.mkv", "show.mp4", "drone.wav", "hashes.txt"};
    for (const bool parent_ignores : {true, false})
        for (const std::string& name : names) {
            const std::string option = name.ends_with(".wav")   ? "--audio "
                                       : name.ends_with(".txt") ? "--hashes "
                                                                : "--video ";
            // Esc at 400 makes the output long enough to reach the limit. 400 lines of hashes come
            // to only 15,092 bytes, so the text file gets the smaller limit.
            const Result r =
                record_limited(name.ends_with(".txt") ? 8 : 64,
                               "--esc-at 400 " + option + (dir / name).string(), parent_ignores);
            EXPECT_EQ(r.status, 2) << name << ": " << r.err;
            EXPECT_NE(r.err.find((dir / name).string()), std::string::npos)
                << name << ": " << r.err;
            // This is the system's text for EFBIG. Finding it shows that the cause of the failure
            // reaches the user and that the signal did not end the process first.
            EXPECT_NE(r.err.find("File too large"), std::string::npos) << name << ": " << r.err;
            EXPECT_TRUE(files().empty()) << name;
        }
}

}  // namespace
}  // namespace vz::record
