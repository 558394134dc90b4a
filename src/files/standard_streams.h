// SPDX-License-Identifier: GPL-3.0-or-later
// The three standard descriptors of a program that writes files: never left
// closed for a file to take their number, and console writes that are checked.
#pragma once

#include <cstdio>
#include <string_view>

namespace vz::files {

// Which of the standard descriptors the program was started without.
struct ClosedStreams {
    bool output = false;
    bool error = false;
    bool closed(int fd) const { return (fd == 1 && output) || (fd == 2 && error); }
};

// Opens /dev/null on any of descriptors 0-2 that is closed, so a file the
// program creates can never take the number of standard output and receive
// what was meant for it; only the program's own messages go there.
ClosedStreams reopen_closed_standard_streams();

// Writes `text` to a console stream and flushes it; the cause (errno) of a
// failure, else 0.
int write_console(std::FILE* stream, std::string_view text);

}  // namespace vz::files
