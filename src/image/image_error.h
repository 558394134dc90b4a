// SPDX-License-Identifier: GPL-3.0-or-later
// What making an image reports when it fails: the cause, as the user will read it.
#pragma once

#include <stdexcept>

namespace vz::image {

struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vz::image
