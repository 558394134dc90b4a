// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vz::files {

ClosedStreams reopen_closed_standard_streams() {
    ClosedStreams closed;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        if (fd == STDOUT_FILENO) closed.output = true;
        if (fd == STDERR_FILENO) closed.error = true;
        // open() takes the lowest free number, which is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::abort();  // nothing else can make this process safe to run
    }
    return closed;
}

int write_console(std::FILE* stream, std::string_view text) {
    errno = 0;
    const bool wrote = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && wrote && std::ferror(stream) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

}  // namespace vz::files
