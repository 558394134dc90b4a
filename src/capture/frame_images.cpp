#include "capture/frame_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "capture/capture_error.h"
#include "capture/png_frame.h"

namespace vz::capture {

void FrameImages::open() {
    const auto fail = [this](const std::string& cause) {
        throw CaptureError("cannot write into " + (folder_.empty() ? std::string("''") : folder_) + ": " + cause);
    };
    if (folder_.empty()) fail("no folder name");
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) fail(std::strerror(errno));
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) fail("not a folder");
    // A file made and removed again: the only sure test that frames can be
    // written there (access() answers for the real user, and root passes it).
    std::string probe = folder_ + "/.frames.vozizora-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) fail(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

bool FrameImages::holds_frames() const {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name.ends_with(".png")) return true;
    }
    return false;
}

void FrameImages::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (choice_.wants(number)) write_png_frame(folder_ + "/" + png_frame_name(number), screen, dac, scale_);
}

}  // namespace vz::capture
