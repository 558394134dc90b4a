// What a video capture is asked for: the file (its extension picks the
// container), the scale and the frame rate.
#pragma once

#include <optional>
#include <string>
#include <strings.h>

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

struct VideoSettings {
    std::string path;
    Scale scale{5, 6};  // 1600×1200: the smallest whole factors that give 4:3
    int fps = 0;        // 0: one frame per show frame
};

}  // namespace vz::capture
