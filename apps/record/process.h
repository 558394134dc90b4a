// SPDX-License-Identifier: GPL-3.0-or-later
// How the recorder meets its process: the three standard descriptors
// (files/standard_streams.h) and the signals that end a capture from outside.
#pragma once

#include "files/standard_streams.h"

namespace vz::record {

using files::ClosedStreams;
using files::reopen_closed_standard_streams;
using files::write_console;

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
