// SPDX-License-Identifier: GPL-3.0-or-later
// The captures that need FFmpeg (video, and sound with its resampler) are
// built as a module of their own and loaded only when asked for, so that the
// recorder playing for hashes or images alone stays as small as the show.
#pragma once

#include <memory>
#include <string>

#include "capture/frame_sink.h"
#include "capture/video_settings.h"

namespace vz::capture {

// Raised whenever MediaModule changes, so a recorder never calls into a
// module built for another layout.
inline constexpr int media_module_version = 3;

struct MediaModule {
    int version;  // media_module_version of the module's build
    // Each opens its output (under a temporary name); nullptr with `error`
    // naming the file and the cause if it cannot. (The capture code throws
    // CaptureError; no exception crosses the edge of the loaded module.)
    std::unique_ptr<FrameSink> (*open_video)(const VideoSettings& settings, std::string& error);
    std::unique_ptr<FrameSink> (*open_sound)(const std::string& path, int rate, std::string& error);
};

// The module's one entry point.
inline constexpr const char* media_module_entry = "vozizora_media_module";
extern "C" const MediaModule* vozizora_media_module();

}  // namespace vz::capture
