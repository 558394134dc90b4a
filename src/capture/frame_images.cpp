#include "capture/frame_images.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "capture/png_frame.h"

namespace vz::capture {

bool FrameImages::open(std::string& error) {
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot write into " + folder_ + ": " + std::strerror(errno != 0 ? errno : ENOTDIR);
        return false;
    }
    return true;
}

void FrameImages::frame(std::uint32_t number, const Surface& screen, const HeadlessPc::Dac& dac) {
    if (choice_.wants(number)) write_png_frame(folder_ + "/" + png_frame_name(number), screen, dac, scale_);
}

}  // namespace vz::capture
