// SPDX-License-Identifier: GPL-3.0-or-later
// The drone as a WAV file: 16-bit PCM, one channel, at the rate it is given.
// The file appears under its name only once finish() has written it whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/output_file.h"

namespace vz::capture {

// A full-scale float sample as 16-bit PCM: times 32768, rounded half to even,
// clamped to the 16-bit range (so +1.0 gives 32767); NaN gives 0.
std::int16_t pcm16(float sample);

class WavWriter {
public:
    // Creates the file (under a temporary name) and writes the header.
    void open(const std::string& path, int rate);
    // Throws CaptureError("cannot write PATH: cause") when the file refuses data.
    void write(std::span<const float> samples);
    // Fills in the sizes and renames the file into place; on failure leaves no
    // file. Written to a pipe, the sizes stay 0xFFFFFFFF, which readers take
    // as "until the end".
    void finish();

    std::uint64_t samples() const { return samples_; }

private:
    // Every failure throws CaptureError naming the file; the temporary file
    // is removed with it.
    [[noreturn]] void fail(int cause);

    std::string path_;
    std::optional<files::OutputFile> file_;  // reset on a failure, which removes the temporary file
    int rate_ = 0;
    long header_at_ = -1;  // where the header starts; -1 when the output cannot seek
    std::uint64_t samples_ = 0;
    std::vector<unsigned char> pcm_;
};

}  // namespace vz::capture
