#include "capture/media_module.h"

extern "C" {
#include <libavutil/log.h>
}

#include "capture/sound_file.h"
#include "capture/video_writer.h"

namespace vz::capture {

namespace {

// The encoders' own chatter is not the user's business; their errors reach
// the user through the messages of the sinks.
void quiet_libraries() { av_log_set_level(AV_LOG_QUIET); }

std::unique_ptr<FrameSink> open_video(const VideoSettings& settings, std::string& error) {
    quiet_libraries();
    auto video = std::make_unique<VideoWriter>(settings);
    if (!video->open(error)) return nullptr;
    return video;
}

std::unique_ptr<FrameSink> open_sound(const std::string& path, int rate, std::string& error) {
    quiet_libraries();
    auto sound = std::make_unique<SoundFile>(path, rate);
    if (!sound->open(error)) return nullptr;
    return sound;
}

constexpr MediaModule module{media_module_version, open_video, open_sound};

}  // namespace

}  // namespace vz::capture

extern "C" const vz::capture::MediaModule* vozizora_media_module() { return &vz::capture::module; }
