// SPDX-License-Identifier: GPL-3.0-or-later
// The captures scale as images do.
#pragma once

#include "image/scale.h"

namespace vz::capture {

using image::Scale;

}  // namespace vz::capture
