// Chosen frames as PNG files in a folder: every frame, every K-th one (1,
// K+1, 2K+1, ...) and any frames named one by one.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "capture/frame_sink.h"
#include "capture/scale.h"

namespace vz::capture {

struct FrameChoice {
    std::uint32_t every = 0;          // 0: not by interval
    std::set<std::uint32_t> numbers;  // frames named one by one
    // With neither an interval nor names, every frame.
    bool wants(std::uint32_t number) const {
        if (every == 0 && numbers.empty()) return true;
        return (every != 0 && (number - 1) % every == 0) || numbers.contains(number);
    }
};

class FrameImages final : public FrameSink {
public:
    FrameImages(std::string folder, FrameChoice choice, Scale scale)
        : folder_(std::move(folder)), choice_(std::move(choice)), scale_(scale) {}
    // Checks that the folder exists (it is made if missing) and takes new
    // files; throws CaptureError if not.
    void open();
    // Whether the folder already holds frame files, from an earlier run.
    bool holds_frames() const;
    void frame(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void finish(std::uint32_t) override {}

private:
    std::string folder_;
    FrameChoice choice_;
    Scale scale_;
};

}  // namespace vz::capture
