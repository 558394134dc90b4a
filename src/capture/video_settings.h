// SPDX-License-Identifier: GPL-3.0-or-later
// What a video capture is asked for: the file (its extension picks the
// container), the scale and the frame rate.
#pragma once

#include <strings.h>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/scale.h"

namespace vz::capture {

enum class Container { matroska, mp4 };

// The container a file name asks for, by its extension (any letter case).
inline std::optional<Container> container_for(const std::string& path) {
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
    const char* extension = path.c_str() + dot + 1;
    if (strcasecmp(extension, "mkv") == 0) return Container::matroska;
    if (strcasecmp(extension, "mp4") == 0) return Container::mp4;
    return std::nullopt;
}

// The scale a video gets unless one is asked for. The lossless master keeps
// the show's own 64,000 pixels a frame and records their 5:6 shape, which
// players honour; the copy for video sites, which ignore the shape, is
// 1600×1200, the smallest whole factors that give 4:3 with square pixels.
inline Scale default_video_scale(Container container) {
    return container == Container::mp4 ? Scale{5, 6} : Scale{1, 1};
}

// What a video capture's encoders plan to hold unless the user says.
inline constexpr std::uint64_t default_memory_budget = std::uint64_t(1) << 30;

struct VideoSettings {
    std::string path;
    Scale scale{1, 1};
    int fps = 0;  // 0: one frame per show frame
    // What the encoders may take of the machine. With jobs 0 the FFV1 pool
    // follows the cores this process may use and x264's threads the picture
    // size and the budget alone, so the .mp4's bytes are the same on every
    // machine; jobs set also caps x264's threads, which shape its bytes.
    std::uint64_t memory_budget = default_memory_budget;
    int jobs = 0;
};

}  // namespace vz::capture
