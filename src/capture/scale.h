// The captures scale as images do.
#pragma once

#include "image/scale.h"

namespace vz::capture {

using image::Scale;

}  // namespace vz::capture
