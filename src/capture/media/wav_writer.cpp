// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/wav_writer.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "capture/capture_error.h"
#include "files/shown_name.h"

namespace vz::capture {
namespace {

// Writes mono 16-bit PCM sound to a WAV file whose length is unknown until the end. open() puts
// down a header with placeholder sizes, write() converts and appends samples while counting them,
// and finish() goes back to fill in the real sizes. The open file doubles as the state: a failure
// in fail() or a completed finish() drops it, and later writes then throw until open() is called
// again.
constexpr std::uint32_t header_bytes = 44;
constexpr std::uint32_t unknown_size = 0xFFFFFFFF;

// Low byte first whatever the host's byte order, as RIFF wants: 49716 (0xC234) becomes 34 C2.
void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v) {
    put16(at, static_cast<std::uint16_t>(v));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// RIFF/WAVE with a PCM "fmt " chunk and a "data" chunk of `data_size` bytes.
std::array<unsigned char, header_bytes> header(int rate, std::uint32_t data_size) {
    std::array<unsigned char, header_bytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte preamble: 1000 samples make 2000 data bytes and 2036
    // here.
    put32(&h[4], data_size == unknown_size ? unknown_size : data_size + header_bytes - 8);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);  // the size of the fmt chunk
    put16(&h[20], 1);   // PCM
    put16(&h[22], 1);   // one channel
    put32(&h[24], std::uint32_t(rate));
    put32(&h[28], std::uint32_t(rate) * 2);  // bytes a second
    put16(&h[32], 2);                        // bytes a sample
    put16(&h[34], 16);                       // bits a sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data_size);
    return h;
}

}  // namespace

// Full scale is lopsided: -1.0 gives -32768 exactly, while 1.0 would give 32768 and is clamped to
// 32767. NaN fails both comparisons, so it needs its own test before the cast, which would be
// undefined for it.
std::int16_t pcm16(float sample) {
    const double v = std::nearbyint(double(sample) * 32768.0);
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(v);
}

void WavWriter::open(const std::string& path, int rate) {
    path_ = path;
    rate_ = rate;
    samples_ = 0;
    if (rate <= 0)
        throw CaptureError("cannot write " + files::shown_output(path) + ": a sample rate of " +
                           std::to_string(rate) + " Hz");
    file_.emplace();
    try {
        file_->open(path);
    } catch (const CaptureError&) {
        file_.reset();
        throw;
    }
    header_at_ = std::ftell(file_->get());
    const auto h = header(rate_, unknown_size);
    // A short write need not set errno; a zero left here makes fail() report EIO instead of a
    // stale cause.
    errno = 0;
    if (std::fwrite(h.data(), 1, h.size(), file_->get()) != h.size()) fail(errno);
}

void WavWriter::fail(int cause) {
    file_.reset();
    throw CaptureError("cannot write " + files::shown_output(path_) + ": " +
                       std::strerror(cause != 0 ? cause : EIO));
}

void WavWriter::write(std::span<const float> samples) {
    if (samples.empty()) return;
    if (!file_)
        throw CaptureError("cannot write " + files::shown_output(path_) + ": the file is not open");
    // The data chunk's size is a 32-bit count of bytes.
    if (header_bytes + 2 * (samples_ + samples.size()) >= unknown_size) fail(EFBIG);
    pcm_.resize(2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        put16(&pcm_[2 * i], static_cast<std::uint16_t>(pcm16(samples[i])));
    errno = 0;
    if (std::fwrite(pcm_.data(), 1, pcm_.size(), file_->get()) != pcm_.size()) fail(errno);
    // Counted only after the whole chunk is written, since finish() derives the sizes from this.
    samples_ += samples.size();
}

void WavWriter::finish() {
    if (!file_) fail(EBADF);
    std::FILE* out = file_->get();
    errno = 0;
    if (header_at_ >= 0 && std::fseek(out, header_at_, SEEK_SET) == 0) {
        // The cast loses nothing: write() refuses samples that would bring header and data to
        // 0xFFFFFFFF bytes.
        const auto h = header(rate_, std::uint32_t(2 * samples_));
        if (std::fwrite(h.data(), 1, h.size(), out) != h.size() ||
            std::fseek(out, 0, SEEK_END) != 0)
            fail(errno);
    } else if (!file_->direct()) {
        // Only a stream may keep the sizes unknown.
        fail(errno);
    }
    file_->finish();
    file_.reset();
}

}  // namespace vz::capture
