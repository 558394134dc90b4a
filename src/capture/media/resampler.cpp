// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>

#include "capture/capture_error.h"

namespace vz::capture {
namespace {

// Converts audio between sample rates while keeping count of the samples given out. The
// constructor picks an engine; push() feeds input through convert(), and finish() drains what the
// filter held back and fits it to the requested total. Both return a view of out_, which each call
// clears and refills, and emitted_ carries the running count that finish() subtracts from the
// total.
std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A configured context with the named engine, or nullptr and the reason.
SwrContext* make_context(int in_rate, int out_rate, const char* engine, int& status) {
    SwrContext* context = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    status = swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, out_rate, &mono,
                                 AV_SAMPLE_FMT_FLT, in_rate, 0, nullptr);
    // The engine has to be chosen before swr_init(), which sets up the filter; each step runs only
    // if the one before succeeded.
    if (status >= 0) status = av_opt_set(context, "resampler", engine, 0);
    if (status >= 0) status = swr_init(context);
    // Also sets the pointer to null, which is how callers see the failure.
    if (status < 0) swr_free(&context);
    return context;
}

}  // namespace

void Resampler::SwrFree::operator()(SwrContext* context) const { swr_free(&context); }

Resampler::Resampler(int in_rate, int out_rate, Engine engine) : engine_(engine) {
    int status = 0;
    if (engine == Engine::best) {
        swr_.reset(make_context(in_rate, out_rate, "soxr", status));
        // Recorded so that engine() reports what is really in use.
        if (!swr_) engine_ = Engine::swr;
    }
    if (!swr_) swr_.reset(make_context(in_rate, out_rate, "swr", status));
    if (!swr_)
        throw CaptureError("cannot resample " + std::to_string(in_rate) + " Hz to " +
                           std::to_string(out_rate) + " Hz: " + av_message(status));
}

Resampler::~Resampler() = default;

void Resampler::convert(const float* in, int count) {
    // Draining gives the held-back output in pieces until there is none left.
    for (;;) {
        // An estimate of the output, with a floor of 256 so that each draining call has space to
        // write into; the surplus is trimmed below.
        const int room = std::max(swr_get_out_samples(swr_.get(), count), 256);
        const std::size_t used = out_.size();
        out_.resize(used + std::size_t(room));
        auto* out = reinterpret_cast<std::uint8_t*>(out_.data() + used);
        const auto* source = reinterpret_cast<const std::uint8_t*>(in);
        const int got =
            swr_convert(swr_.get(), &out, room, in != nullptr ? &source : nullptr, count);
        if (got < 0) throw CaptureError("cannot resample: " + av_message(got));
        out_.resize(used + std::size_t(got));
        // Input is taken in a single call; only draining loops, until a call yields nothing.
        if (in != nullptr || got == 0) return;
    }
}

std::span<const float> Resampler::push(std::span<const float> in) {
    if (finished_) throw std::logic_error("Resampler::push after finish");
    out_.clear();
    // Keeps each count well within int: 100000 samples go as 65536 and then 34464.
    constexpr std::size_t piece = 1 << 16;
    for (std::size_t at = 0; at < in.size(); at += piece)
        convert(in.data() + at, int(std::min(piece, in.size() - at)));
    emitted_ += out_.size();
    return out_;
}

std::span<const float> Resampler::finish(std::uint64_t total) {
    if (finished_) throw std::logic_error("Resampler::finish twice");
    finished_ = true;
    // Guards the unsigned subtraction below, which would otherwise wrap to a huge size.
    if (total < emitted_)
        throw std::invalid_argument("Resampler::finish: " + std::to_string(emitted_) +
                                    " samples already given, more than " + std::to_string(total));
    out_.clear();
    convert(nullptr, 0);
    // With 900 samples given and a total of 1000, the tail becomes exactly 100, whether draining
    // gave 80 or 130.
    out_.resize(total - emitted_, 0.0f);
    emitted_ = total;
    return out_;
}

}  // namespace vz::capture
