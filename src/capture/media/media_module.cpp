// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/media/media_module.h"

extern "C" {
#include <libavutil/log.h>
}

#include "capture/capture_error.h"
#include "capture/media/sound_file.h"
#include "capture/media/video_writer.h"

namespace vz::capture {

namespace {

// The encoders' own chatter is not the user's business; their errors reach
// the user through the messages of the sinks.
void quiet_libraries() { av_log_set_level(AV_LOG_QUIET); }

template <typename Sink, typename... Settings>
std::unique_ptr<FrameSink> open_sink(std::string& error, const Settings&... settings) {
    quiet_libraries();
    try {
        auto sink = std::make_unique<Sink>(settings...);
        sink->open();
        return sink;
    } catch (const CaptureError& e) {
        error = e.what();
        return nullptr;
    }
}

std::unique_ptr<FrameSink> open_video(const VideoSettings& settings, std::string& error) {
    return open_sink<VideoWriter>(error, settings);
}

std::unique_ptr<FrameSink> open_sound(const std::string& path, int rate, std::string& error) {
    return open_sink<SoundFile>(error, path, rate);
}

constexpr MediaModule module{media_module_version, open_video, open_sound};

}  // namespace

}  // namespace vz::capture

extern "C" const vz::capture::MediaModule* vozizora_media_module() { return &vz::capture::module; }
