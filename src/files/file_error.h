// SPDX-License-Identifier: GPL-3.0-or-later
// What a file operation reports when it fails: the message names the file and
// the cause, as the user will read it.
#pragma once

#include <stdexcept>
#include <string>

namespace vz::files {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vz::files
