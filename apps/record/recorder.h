// SPDX-License-Identifier: GPL-3.0-or-later
// vozizora-record: plays the show on the headless PC as fast as the machine
// allows and writes what every frame showed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/clip.h"
#include "capture/frame_images.h"
#include "capture/scale.h"
#include "capture/video_settings.h"
#include "driver/demo.h"
#include "platform/fm/fm_chip.h"
#include "platform/headless.h"

namespace vz::record {

inline constexpr const char* program = "vozizora-record";

inline constexpr std::uint64_t max_jobs = 1024;
inline constexpr std::uint64_t least_memory_budget = std::uint64_t(1) << 20;
inline constexpr std::uint64_t most_memory_budget = std::uint64_t(1) << 40;

struct Options {
    std::optional<std::string> hashes;  // path, or "-" for standard output
    std::optional<std::string> opl_log;
    std::optional<std::string> dump_font;
    std::vector<KeyEvent> keys;         // in command-line order
    std::optional<std::string> video;   // .mkv or .mp4
    std::optional<std::string> audio;   // .wav
    int rate = FmChip::rate_hz;         // of the WAV
    std::optional<std::string> frames;  // folder for PNG files
    capture::FrameChoice frame_choice;
    std::optional<capture::Scale> scale;  // default: 5x6 for .mp4, 1x1 for .mkv and PNG
    int fps = 0;                          // 0: the show's own rate
    // What the encoders may take of the machine: threads (0: one per core this
    // process may use) and bytes of memory.
    int jobs = 0;
    std::uint64_t memory_budget = capture::default_memory_budget;
    bool quiet = false;
    // The clip every capture covers, frames of the show, both included.
    capture::Clip clip{1, show_frames};
};

// Parses the command line. On a mistake returns nullopt with `error` set to a
// one-line description; on --help or --version returns nullopt with `error`
// empty, `help` set and `usage` holding the text to print (the options, or the
// release).
// `usage` otherwise receives the usage text.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error,
                                     std::string& usage, bool& help);

// The whole program; returns its exit status.
int run(int argc, char** argv);

}  // namespace vz::record
