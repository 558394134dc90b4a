#include "capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vz::capture {

bool OutputFile::open(const std::string& path, std::string& error) {
    path_ = path;
    if (path == "-") {
        file_ = stdout;
        to_stdout_ = true;
        return true;
    }
    temporary_ = path + ".XXXXXX";
    const int fd = mkstemp(temporary_.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        temporary_.clear();
        return false;
    }
    // mkstemp makes the file private; the finished file gets the usual rights.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        ::close(fd);
        std::remove(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

void OutputFile::close_handle() {
    if (file_ != nullptr && !to_stdout_) std::fclose(file_);
    file_ = nullptr;
}

bool OutputFile::finish(std::string& error) {
    if (to_stdout_) {
        if (std::fflush(stdout) == 0) return finished_ = true;
        error = std::string("cannot write standard output: ") + std::strerror(errno);
        return false;
    }
    bool ok = true;
    int cause = 0;
    if (file_ != nullptr) {
        const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        if (!written) cause = errno;
        const bool closed = std::fclose(file_) == 0;
        if (written && !closed) cause = errno;
        file_ = nullptr;
        ok = written && closed;
    }
    if (ok && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        error = "cannot write " + path_ + ": " + std::strerror(cause != 0 ? cause : EIO);
        std::remove(temporary_.c_str());
        return false;
    }
    return finished_ = true;
}

OutputFile::~OutputFile() {
    close_handle();
    if (!finished_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

}  // namespace vz::capture
