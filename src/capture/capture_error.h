// What a capture reports when an output fails: the message names the file and
// the cause, as the user will read it.
#pragma once

#include <stdexcept>
#include <string>

namespace vz::capture {

struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vz::capture
