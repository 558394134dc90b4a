// SPDX-License-Identifier: GPL-3.0-or-later
// Mono float audio from one sample rate to another through libswresample, kept
// in time with its input: output sample j stands for time j / out_rate, just as
// input sample i stands for i / in_rate, so the sound stays in step with the
// frames whatever the rate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct SwrContext;

namespace vz::capture {

class Resampler {
public:
    // best: the SoX resampler when libswresample has it, else its own.
    enum class Engine { best, swr };

    // Throws CaptureError when libswresample refuses the rates.
    Resampler(int in_rate, int out_rate, Engine engine = Engine::best);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The output that `in` and everything before it make available; the filter
    // holds back a little until later input or finish(). The span stays valid
    // until the next call.
    std::span<const float> push(std::span<const float> in);
    // The rest of the output, cut or padded with silence so that the whole
    // output is exactly `total` samples. Nothing may be pushed after it.
    // Throws std::invalid_argument when more than `total` has already been given.
    std::span<const float> finish(std::uint64_t total);

    std::uint64_t samples() const { return emitted_; }  // output given so far
    Engine engine() const { return engine_; }

private:
    // Appends what the resampler gives for `count` samples at `in` (nullptr: drain).
    void convert(const float* in, int count);

    struct SwrFree {
        void operator()(SwrContext* context) const;
    };
    std::unique_ptr<SwrContext, SwrFree> swr_;
    Engine engine_;
    std::vector<float> out_;
    std::uint64_t emitted_ = 0;
    bool finished_ = false;
};

}  // namespace vz::capture
