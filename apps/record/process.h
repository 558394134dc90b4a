// How the recorder meets its process: the three standard descriptors and the
// signals that end a capture from outside.
#pragma once

#include <cstdio>
#include <string_view>

namespace vz::record {

// Which of the standard descriptors the recorder was started without.
struct ClosedStreams {
    bool output = false;
    bool error = false;
    bool closed(int fd) const { return (fd == 1 && output) || (fd == 2 && error); }
};

// Opens /dev/null on any of descriptors 0-2 that is closed, so a file the
// recorder creates can never take the number of standard output and receive
// what was meant for it; only the recorder's own messages go there.
ClosedStreams reopen_closed_standard_streams();

// Writes `text` to a console stream and flushes it; the cause (errno) of a
// failure, else 0.
int write_console(std::FILE* stream, std::string_view text);

// SIGINT, SIGTERM and SIGHUP stop the capture cleanly: the show's thread and
// the capture thread ask interruption() at every frame, and blocking calls
// return EINTR rather than restarting. SIGPIPE and SIGXFSZ are ignored, so a
// reader that went away or a file-size limit fails the write, reported as a
// full disk is.
void watch_signals();

// The signal that asked the capture to stop, or 0.
int interruption();

// After the outputs are cleaned up: ends the process by the signal that
// stopped it, so a calling shell sees 128 + its number as it expects.
[[noreturn]] void end_by(int signal);

}  // namespace vz::record
