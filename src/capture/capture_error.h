// SPDX-License-Identifier: GPL-3.0-or-later
// What a capture reports when an output fails: the message names the file and
// the cause, as the user will read it. The files' own error, so that a failed
// write and a failed encoder are caught alike.
#pragma once

#include "files/file_error.h"

namespace vz::capture {

using CaptureError = files::FileError;

}  // namespace vz::capture
