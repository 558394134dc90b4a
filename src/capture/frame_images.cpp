#include "capture/frame_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "capture/png_frame.h"

namespace vz::capture {

bool FrameImages::open(std::string& error) {
    if (folder_.empty()) {
        error = "cannot create '': no folder name";
        return false;
    }
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) {
        error = "cannot write into " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = "cannot write into " + folder_ + ": not a folder";
        return false;
    }
    // A file made and removed again: the only sure test that frames can be
    // written there (access() answers for the real user, and root passes it).
    std::string probe = folder_ + "/.frames.vozizora-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write into " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool FrameImages::holds_frames() const {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name.ends_with(".png")) return true;
    }
    return false;
}

void FrameImages::frame(std::uint32_t number, const Surface& screen, const HeadlessPc::Dac& dac) {
    if (choice_.wants(number)) write_png_frame(folder_ + "/" + png_frame_name(number), screen, dac, scale_);
}

}  // namespace vz::capture
