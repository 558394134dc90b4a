// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "capture/capture_error.h"
#include "capture/media/encoder_plan.h"
#include "capture/media/intra_pool.h"
#include "capture/media/picture.h"
#include "capture/media/resampler.h"
#include "capture/media/wav_writer.h"
#include "capture/timing.h"
#include "capture/work_queue.h"
#include "files/shown_name.h"
#include "platform/fm/fm_chip.h"

namespace vz::capture {

namespace {

std::string av_message(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

constexpr AVRational show_frame_time{int(frame_rate_den), int(frame_rate_num)};

// The mp4 copy's sound: AAC takes only the usual rates.
constexpr int aac_rate = 48000;

// A frame's sound is about 700 samples.
constexpr std::size_t sound_chunks_waiting = 32;

// A regular file is written through the descriptor of the temporary file the
// output made, and read back through it where the muxer makes a second pass
// (the mp4's index moved to the front): FFmpeg opens no file by name.
struct FileIo {
    int fd = -1;
    std::int64_t at = 0;  // where the next read starts (reading only)
};

}  // namespace

struct VideoWriter::Encoder {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVRational time_base{1, 1};  // of its packets
    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

struct VideoWriter::Muxer {
    AVFormatContext* format = nullptr;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<FileIo> file;  // format->pb's, when it writes a regular file
    // Closes the output; an error code if the last bytes could not be written.
    int close() {
        if (format == nullptr || format->pb == nullptr) return 0;
        avio_flush(format->pb);
        const int code = format->pb->error;
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
        return code;
    }
    ~Muxer() {
        close();
        avformat_free_context(format);
    }
};

// The picture on screen, once it has been coded, for the frames that repeat
// it. The master's pool hands packets over some frames late: the repeats of a
// picture whose packet is still in the pool wait for it.
struct VideoWriter::Held {
    bool coded = false;        // the picture on screen went to the encoder
    std::int64_t pts = -1;     // as the output frame it went as
    AVPacket* last = nullptr;  // the latest picture packet written, in the encoder's time base
    AVPacket* echo = nullptr;  // a repeat of it on its way to the muxer
    std::map<std::int64_t, std::vector<std::int64_t>> waiting;  // a picture's pts: its repeats'
    Held() : last(av_packet_alloc()), echo(av_packet_alloc()) {}
    ~Held() {
        av_packet_free(&echo);
        av_packet_free(&last);
    }
};

namespace {

// FFmpeg's writes to a device, FIFO, descriptor or standard output, through
// the output's own stream.
int write_stream(void* opaque, std::uint8_t* data, int size) {
    auto* out = static_cast<std::FILE*>(opaque);
    errno = 0;
    if (std::fwrite(data, 1, std::size_t(size), out) == std::size_t(size)) return size;
    return AVERROR(errno != 0 ? errno : EIO);
}

int write_file_io(void* opaque, std::uint8_t* data, int size) {
    const int fd = static_cast<FileIo*>(opaque)->fd;
    for (int done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, std::size_t(size - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return AVERROR(wrote < 0 ? errno : EIO);
        done += int(wrote);
    }
    return size;
}

int read_file_io(void* opaque, std::uint8_t* data, int size) {
    auto* io = static_cast<FileIo*>(opaque);
    ssize_t got = 0;
    do got = ::pread(io->fd, data, std::size_t(size), off_t(io->at));
    while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    io->at += got;
    return int(got);
}

std::int64_t file_size(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
}

std::int64_t seek_file_io(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<FileIo*>(opaque)->fd;
    if ((whence & AVSEEK_SIZE) != 0) return file_size(fd);
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

std::int64_t seek_read_io(void* opaque, std::int64_t offset, int whence) {
    auto* io = static_cast<FileIo*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) return file_size(io->fd);
    whence &= ~AVSEEK_FORCE;
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? io->at
                              : whence == SEEK_END ? file_size(io->fd)
                                                   : -1;
    if (base < 0 || base + offset < 0) return AVERROR(EINVAL);
    return io->at = base + offset;
}

constexpr int stream_buffer_bytes = 1 << 16;

AVIOContext* file_context(FileIo* io, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(stream_buffer_bytes));
    if (buffer == nullptr) return nullptr;
    AVIOContext* context = avio_alloc_context(
        buffer, stream_buffer_bytes, writing ? 1 : 0, io, writing ? nullptr : read_file_io,
        writing ? write_file_io : nullptr, writing ? seek_file_io : seek_read_io);
    if (context == nullptr) av_free(buffer);
    return context;
}

// The muxer's second pass over the file it wrote, whatever name it asks for.
int open_again(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    const auto* written = static_cast<const FileIo*>(format->pb->opaque);
    auto* io = new (std::nothrow) FileIo{written->fd, 0};
    if (io == nullptr) return AVERROR(ENOMEM);
    *pb = file_context(io, false);
    if (*pb == nullptr) {
        delete io;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int close_again(AVFormatContext*, AVIOContext* pb) {
    delete static_cast<FileIo*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

}  // namespace

VideoWriter::VideoWriter(VideoSettings settings) : settings_(std::move(settings)) {}

VideoWriter::~VideoWriter() = default;

void VideoWriter::fail(int code, const char* doing) {
    throw CaptureError("cannot write " + files::shown_output(settings_.path) + ": " + doing + ": " +
                       av_message(code));
}

// The two videos the recorder writes, and how they differ.
struct VideoWriter::Profile {
    const char* muxer;
    const char* picture_encoder;
    const char* sound_encoder;
    AVSampleFormat sound_format;
    int sound_rate;               // the chip's own, or what the sound encoder takes
    std::int64_t sound_bit_rate;  // 0: lossless
    bool pooled;                  // intra-only: several instances code frames side by side
    void (*tune)(AVCodecContext*, const VideoSettings&);
    const char* file_flags;  // the muxer's "movflags" in a file and in a stream, or nullptr
    const char* stream_flags;
};

namespace {

// The archival master: RGB as it is, so every colour of the DAC survives.
void tune_master(AVCodecContext* v, const VideoSettings&) {
    v->pix_fmt = AV_PIX_FMT_BGR0;
    v->level = 3;  // slices, so one frame spreads over the cores
    v->slices = 16;
    av_opt_set_int(v->priv_data, "slicecrc", 1, 0);
}

// The copy for players and video sites.
void tune_player_copy(AVCodecContext* v, const VideoSettings& settings) {
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    // A key frame at least every second, each opening a closed group, as
    // video sites ask for seeking and cutting.
    v->gop_size = settings.fps > 0 ? settings.fps : int(frame_rate_num / frame_rate_den);
    v->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    // A low constant quality keeps the blocky pixels sharp; superfast keeps the
    // encoder well ahead of the show (veryfast halves the speed for a file a
    // tenth smaller).
    av_opt_set(v->priv_data, "preset", "superfast", 0);
    av_opt_set(v->priv_data, "crf", "14", 0);
    av_opt_set(v->priv_data, "tune", "animation", 0);
    // x264's threads, and the frames buffered for its lookahead thread, from
    // the picture size, the budget and the jobs (see player_plan()): left to
    // itself x264 would size both from the cores.
    const PlayerPlan plan =
        player_plan(settings.scale, double(settings.memory_budget), settings.jobs);
    v->thread_count = plan.threads;
    std::string params = "sync-lookahead=" + std::to_string(plan.lookahead_frames);
    if (plan.sliced) params += ":sliced-threads=1";
    if (plan.lookahead_threads > 0)
        params += ":lookahead-threads=" + std::to_string(plan.lookahead_threads);
    av_opt_set(v->priv_data, "x264-params", params.c_str(), 0);
}

// An mp4 in a file has its index moved to the front for streaming; one
// written to a stream cannot go back, so it is cut into fragments.
constexpr VideoWriter::Profile master{"matroska",      "ffv1", "flac", AV_SAMPLE_FMT_S16,
                                      FmChip::rate_hz, 0,      true,   tune_master,
                                      nullptr,         nullptr};
constexpr VideoWriter::Profile player_copy{
    "mp4",        "libx264",
    "aac",        AV_SAMPLE_FMT_FLTP,
    aac_rate,     160000,
    false,        tune_player_copy,
    "+faststart", "+frag_keyframe+empty_moov+default_base_moof"};

}  // namespace

void VideoWriter::open() {
    const std::optional<Container> container = container_for(settings_.path);
    if (!container)
        throw CaptureError("cannot write " + files::shown_output(settings_.path) +
                           ": unknown video type (use .mkv or .mp4)");
    container_ = *container;
    profile_ = container_ == Container::matroska ? &master : &player_copy;
    file_.open(settings_.path);
    muxer_ = std::make_unique<Muxer>();
    held_ = std::make_unique<Held>();
    if (held_->last == nullptr || held_->echo == nullptr) fail(AVERROR(ENOMEM), "opening");
    const int code =
        avformat_alloc_output_context2(&muxer_->format, nullptr, profile_->muxer, nullptr);
    if (code < 0) fail(code, "no muxer");
    muxer_->format->flags |= AVFMT_FLAG_BITEXACT;
    // FFmpeg opens nothing itself: every byte goes through the output's own
    // descriptor.
    muxer_->format->protocol_whitelist = av_strdup("");
    if (muxer_->format->protocol_whitelist == nullptr) fail(AVERROR(ENOMEM), "no muxer");
    add_picture();
    add_sound();
    open_output();
    sound_thread_ = std::make_unique<WorkQueue>(1, sound_chunks_waiting, "vz-sound");
}

MasterPlan VideoWriter::pool_plan() const {
    return master_plan(settings_.scale, settings_.jobs > 0 ? settings_.jobs : usable_cores(),
                       double(settings_.memory_budget));
}

void VideoWriter::configure_picture(AVCodecContext* v) const {
    v->width = surface_width * settings_.scale.x;
    v->height = surface_height * settings_.scale.y;
    // The VGA's pixels are 5:6 (320×200 fills a 4:3 screen): whatever the
    // scale, the picture is meant to be seen at 4:3.
    av_reduce(&v->sample_aspect_ratio.num, &v->sample_aspect_ratio.den, 5 * settings_.scale.y,
              6 * settings_.scale.x, 1 << 16);
    const AVRational frame_time =
        settings_.fps > 0 ? AVRational{1, settings_.fps} : show_frame_time;
    v->time_base = frame_time;
    v->framerate = av_inv_q(frame_time);
    // FFV1's slices are fixed, so its threads change nothing but the speed;
    // x264's threads shape its choices, so their number is the recorder's,
    // never the machine's (see player_plan()).
    if (profile_->pooled) v->thread_count = pool_plan().threads;
    // No dates, versions or random identifiers: the same arguments make the
    // same bytes.
    v->flags |= AV_CODEC_FLAG_BITEXACT;
    if ((muxer_->format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    profile_->tune(v, settings_);
}

void VideoWriter::add_picture() {
    const AVCodec* codec = avcodec_find_encoder_by_name(profile_->picture_encoder);
    if (codec == nullptr) fail(AVERROR_ENCODER_NOT_FOUND, profile_->picture_encoder);
    video_ = std::make_unique<Encoder>();
    const AVCodecContext* v = nullptr;
    if (profile_->pooled) {
        // A slice-threaded FFV1 leaves most of a large machine idle: code
        // several frames at once, as many as fit the memory budget (a large
        // scale runs with fewer; see master_plan()).
        const int instances = pool_plan().instances;
        pool_ = std::make_unique<IntraPool>(
            codec, [this](AVCodecContext* context) { configure_picture(context); }, instances,
            [this](AVPacket* packet) { write_picture_packet(packet); },
            [this](int failure, const char* doing) { fail(failure, doing); });
        v = pool_->context();
    } else {
        AVCodecContext* context = video_->context = avcodec_alloc_context3(codec);
        configure_picture(context);
        const int code = avcodec_open2(context, codec, nullptr);
        if (code < 0) fail(code, "opening the video encoder");
        video_->packet = av_packet_alloc();
        feeder_ = std::make_unique<PictureFeeder>(
            settings_.scale, [this](AVFrame* picture) { send_picture(picture); },
            [this](int failure, const char* doing) { fail(failure, doing); });
        v = context;
    }
    video_->time_base = v->time_base;
    video_->stream = avformat_new_stream(muxer_->format, nullptr);
    if (video_->stream == nullptr) fail(AVERROR(ENOMEM), "adding the video stream");
    avcodec_parameters_from_context(video_->stream->codecpar, v);
    video_->stream->time_base = v->time_base;
    video_->stream->avg_frame_rate = v->framerate;
    video_->stream->r_frame_rate = v->framerate;
    video_->stream->sample_aspect_ratio = v->sample_aspect_ratio;
}

void VideoWriter::add_sound() {
    const AVCodec* codec = avcodec_find_encoder_by_name(profile_->sound_encoder);
    if (codec == nullptr) fail(AVERROR_ENCODER_NOT_FOUND, profile_->sound_encoder);
    sound_ = std::make_unique<Encoder>();
    AVCodecContext* a = sound_->context = avcodec_alloc_context3(codec);
    a->sample_rate = profile_->sound_rate;
    a->sample_fmt = profile_->sound_format;
    a->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    a->time_base = {1, a->sample_rate};
    a->bit_rate = profile_->sound_bit_rate;
    if ((muxer_->format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    a->flags |= AV_CODEC_FLAG_BITEXACT;
    const int code = avcodec_open2(a, codec, nullptr);
    if (code < 0) fail(code, "opening the sound encoder");
    sound_->time_base = a->time_base;
    sound_->stream = avformat_new_stream(muxer_->format, nullptr);
    if (sound_->stream == nullptr) fail(AVERROR(ENOMEM), "adding the sound stream");
    avcodec_parameters_from_context(sound_->stream->codecpar, a);
    sound_->stream->time_base = a->time_base;
    sound_->frame = av_frame_alloc();
    sound_->packet = av_packet_alloc();
    if (a->sample_rate != FmChip::rate_hz)
        muxer_->resampler = std::make_unique<Resampler>(FmChip::rate_hz, a->sample_rate);
}

// Writes a stream through the output's own handle, a regular file through
// its descriptor (seekable, so the muxer may go back), and writes the header.
void VideoWriter::open_output() {
    AVFormatContext* format = muxer_->format;
    const bool stream = file_.direct();
    if (stream) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(stream_buffer_bytes));
        if (buffer == nullptr) fail(AVERROR(ENOMEM), "opening");
        format->pb = avio_alloc_context(buffer, stream_buffer_bytes, 1, file_.get(), nullptr,
                                        write_stream, nullptr);
        if (format->pb == nullptr) {
            av_free(buffer);
            fail(AVERROR(ENOMEM), "opening");
        }
        format->pb->seekable = 0;
    } else {
        muxer_->file = std::make_unique<FileIo>(FileIo{fileno(file_.get()), 0});
        format->pb = file_context(muxer_->file.get(), true);
        if (format->pb == nullptr) fail(AVERROR(ENOMEM), "opening");
        format->io_open = open_again;
        format->io_close2 = close_again;
    }
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    if (const char* flags = stream ? profile_->stream_flags : profile_->file_flags)
        av_dict_set(&options, "movflags", flags, 0);
    const int code = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (code < 0) fail(code, "writing the header");
}

void VideoWriter::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    palette_ = rgb_palette(dac);
    held_->coded = false;
    place(number, screen);
}

void VideoWriter::repeat(std::uint32_t number, const Surface& screen, const Dac&) {
    place(number, screen);
}

// Show frame `number` as the output frames it covers: at the show's rate
// exactly one; at a fixed rate the output frames whose moment falls within
// its time on screen, none, one or more.
void VideoWriter::place(std::uint32_t number, const Surface& screen) {
    std::int64_t first = number - 1, end = number;
    if (settings_.fps != 0) {
        first = next_output_frame_;
        const std::int64_t until = std::int64_t(number) * settings_.fps * frame_rate_den;
        while (next_output_frame_ * frame_rate_num < until) ++next_output_frame_;
        end = next_output_frame_;
    }
    for (std::int64_t pts = first; pts < end; ++pts) {
        if (held_->coded) {
            encode_again(pts);
        } else {
            encode_picture(screen, pts);
            held_->coded = true;
            held_->pts = pts;
        }
    }
}

void VideoWriter::encode_picture(const Surface& screen, std::int64_t pts) {
    if (feeder_) {
        feeder_->fresh(screen, palette_, pts);
        return;
    }
    AVFrame* picture = pool_->next_picture();
    fill_bgr0(screen, palette_, settings_.scale, picture->data[0], picture->linesize[0]);
    picture->pts = pts;
    pool_->submit(pts);
}

// On the feeder's thread.
void VideoWriter::send_picture(AVFrame* picture) {
    const int code = avcodec_send_frame(video_->context, picture);
    if (code < 0) fail(code, "encoding a picture");
    drain(*video_);
}

// The held picture again as output frame `pts`.
void VideoWriter::encode_again(std::int64_t pts) {
    if (feeder_) {
        // x264 still codes it, as little as it needs.
        feeder_->again(pts);
        return;
    }
    if (held_->last->data != nullptr && held_->last->pts == held_->pts)
        write_echo(pts);
    else
        held_->waiting[held_->pts].push_back(pts);
}

// A packet of the master's pool, in frame order, then the repeats that wait
// for it.
void VideoWriter::write_picture_packet(AVPacket* packet) {
    av_packet_unref(held_->last);
    const int code = av_packet_ref(held_->last, packet);
    if (code < 0) fail(code, "writing");
    write_packet(*video_, packet);
    const auto waiting = held_->waiting.find(held_->last->pts);
    if (waiting == held_->waiting.end()) return;
    const std::vector<std::int64_t> repeats = std::move(waiting->second);
    held_->waiting.erase(waiting);
    for (const std::int64_t pts : repeats) write_echo(pts);
}

void VideoWriter::write_echo(std::int64_t pts) {
    AVPacket* echo = held_->echo;
    av_packet_unref(echo);
    const int code = av_packet_ref(echo, held_->last);
    if (code < 0) fail(code, "writing");
    echo->pts = echo->dts = pts;
    write_packet(*video_, echo);
}

void VideoWriter::audio(std::span<const float> samples) {
    auto chunk = std::make_shared<const std::vector<float>>(samples.begin(), samples.end());
    sound_thread_->post([this, chunk] { take_sound(*chunk); });
}

// On the sound thread.
void VideoWriter::take_sound(std::span<const float> samples) {
    if (muxer_->resampler) {
        const std::span<const float> resampled = muxer_->resampler->push(samples);
        pending_sound_.insert(pending_sound_.end(), resampled.begin(), resampled.end());
    } else {
        pending_sound_.insert(pending_sound_.end(), samples.begin(), samples.end());
    }
    encode_sound(false);
}

// Sends whole encoder frames of the pending sound; the last one may be short.
void VideoWriter::encode_sound(bool last) {
    AVCodecContext* a = sound_->context;
    const std::size_t frame_size = a->frame_size > 0 ? std::size_t(a->frame_size) : 4096;
    std::size_t used = 0;
    while (pending_sound_.size() - used >= frame_size || (last && used < pending_sound_.size())) {
        const std::size_t n = std::min(frame_size, pending_sound_.size() - used);
        AVFrame* frame = sound_->frame;
        av_frame_unref(frame);
        frame->format = a->sample_fmt;
        frame->sample_rate = a->sample_rate;
        frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        frame->nb_samples = int(n);
        int code = av_frame_get_buffer(frame, 0);
        if (code < 0) fail(code, "a sound buffer");
        const float* in = pending_sound_.data() + used;
        if (a->sample_fmt == AV_SAMPLE_FMT_S16) {
            auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]);
            for (std::size_t i = 0; i < n; ++i) out[i] = pcm16(in[i]);
        } else {
            std::memcpy(frame->data[0], in, n * sizeof(float));
        }
        frame->pts = sound_samples_sent_;
        sound_samples_sent_ += std::int64_t(n);
        used += n;
        if ((code = avcodec_send_frame(a, frame)) < 0) fail(code, "encoding sound");
        drain(*sound_);
    }
    pending_sound_.erase(pending_sound_.begin(), pending_sound_.begin() + std::ptrdiff_t(used));
}

void VideoWriter::drain(Encoder& encoder) {
    for (;;) {
        int code = avcodec_receive_packet(encoder.context, encoder.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
        if (code < 0) fail(code, "encoding");
        write_packet(encoder, encoder.packet);
    }
}

void VideoWriter::write_packet(Encoder& encoder, AVPacket* packet) {
    av_packet_rescale_ts(packet, encoder.time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    const std::lock_guard lock(muxing_);
    const int code = av_interleaved_write_frame(muxer_->format, packet);
    if (code < 0) fail(code, "writing");
}

void VideoWriter::finish(std::uint32_t frames) {
    if (feeder_) feeder_->wait();
    sound_thread_->wait();
    if (muxer_->resampler) {
        const std::span<const float> rest =
            muxer_->resampler->finish(samples_through(frames, profile_->sound_rate));
        pending_sound_.insert(pending_sound_.end(), rest.begin(), rest.end());
    }
    encode_sound(true);
    if (pool_) pool_->flush();
    for (Encoder* encoder : {video_.get(), sound_.get()}) {
        if (encoder->context == nullptr) continue;
        const int code = avcodec_send_frame(encoder->context, nullptr);
        if (code < 0) fail(code, "finishing the encoder");
        drain(*encoder);
    }
    int code = av_write_trailer(muxer_->format);
    if (code < 0) fail(code, "finishing the file");
    code = muxer_->close();
    if (code < 0) fail(code, "closing");
    file_.finish();
}

}  // namespace vz::capture
