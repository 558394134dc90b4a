// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame hash list: "FRAME SCREEN DAC", XXH64 (seed 0) of the 64000
// screen bytes and of the 768 DAC components, in hexadecimal.
#pragma once

#include <string>

#include "capture/frame_sink.h"
#include "files/output_file.h"

namespace vz::capture {

class HashList final : public FrameSink {
public:
    // Opens the output ("-": standard output); throws CaptureError if it cannot.
    void open(const std::string& path) { file_.open(path); }
    void frame(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void finish(std::uint32_t frames) override;

private:
    void line(std::uint32_t number);

    files::OutputFile file_;
    // The hashes of the latest frame; a repeated frame has the same.
    unsigned long long screen_hash_ = 0;
    unsigned long long dac_hash_ = 0;
};

}  // namespace vz::capture
