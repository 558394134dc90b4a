/*
 * Opens a resolved target as a stdio stream and completes or abandons it. A regular file is
 * written under a temporary name, and finish() renames it only after flushing and closing have
 * succeeded; other targets get their bytes directly. temporary_ is non-empty just while there is a
 * temporary file to rename or remove, which is what finish() and the destructor go by.
 */
#include "capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/capture_error.h"

namespace vz::capture {

void OutputFile::open(const std::string& name) { open(resolve_output(name)); }

// A cause of 0, when the library left errno unset, is reported as EIO rather than as "Success".
void OutputFile::fail(int cause) const {
    const std::string shown = target_.name == "-" ? "standard output" : target_.name;
    throw CaptureError("cannot write " + shown + ": " + std::strerror(cause != 0 ? cause : EIO));
}

void OutputFile::open(const OutputTarget& target) {
    target_ = target;
    if (target.standard_output()) {
        file_ = stdout;
        return;
    }
    int fd = -1;
    switch (target.kind) {
        case TargetKind::descriptor:
            // A duplicate, so that closing the stream leaves the caller's descriptor open.
            // Numbering from 3 keeps it off the standard descriptors.
            fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
            break;
        case TargetKind::stream:
            // No O_CREAT or O_TRUNC: the node exists and is written as it is. A
            // FIFO waits here for its reader.
            fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            break;
        case TargetKind::regular: {
            // The same folder means the same file system, which rename() needs: "/tmp/a.wav" is
            // written as "/tmp/.a.wav.vozizora-XXXXXX".
            const auto slash = target.path.rfind('/');
            temporary_ = target.path.substr(0, slash + 1) + "." + target.path.substr(slash + 1) +
                         ".vozizora-XXXXXX";
            // Replaces the X's in place, so temporary_ then holds the real name.
            fd = mkostemp(temporary_.data(), O_CLOEXEC);
            if (fd < 0) {
                temporary_.clear();
                break;
            }
            // mkstemp makes the file private; the finished file gets the rights
            // of the one it replaces, or the usual ones.
            fchmod(fd, target.exists ? (target.mode & 07777 & ~mode_t(S_ISUID | S_ISGID))
                                     : new_file_mode());
            break;
        }
    }
    if (fd < 0) {
        const int cause = errno;
        throw CaptureError(
            (target.kind == TargetKind::regular ? "cannot create " : "cannot write ") +
            target.name + ": " + std::strerror(cause));
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        // fdopen() leaves the descriptor open when it fails. The cause is saved first, as the
        // cleanup calls may change errno.
        const int cause = errno;
        ::close(fd);
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
        fail(cause);
    }
}

// temporary_ is kept, so finish() can still rename a file that something else has written by name.
void OutputFile::close_handle() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    file_ = nullptr;
}

void OutputFile::finish() {
    int cause = 0;
    bool ok = true;
    if (file_ != nullptr) {
        errno = 0;
        // ferror() catches a write that failed earlier, which a successful flush alone would hide.
        ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        if (!ok) cause = errno;
        if (file_ != stdout) {
            // Closing can still report a write error, so its result counts too; the first cause
            // found is the one kept.
            const bool closed = std::fclose(file_) == 0;
            if (ok && !closed) cause = errno;
            ok = ok && closed;
        }
        file_ = nullptr;
    }
    if (ok && !temporary_.empty() && std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
        fail(cause);
    }
    temporary_.clear();
    finished_ = true;
}

OutputFile::~OutputFile() {
    close_handle();
    if (!finished_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

}  // namespace vz::capture
