// SPDX-License-Identifier: GPL-3.0-or-later
// Finds and loads the recorder's media module (video and sound capture)
// beside the executable, once; it stays loaded until the process ends.
#pragma once

#include <string>

#include "capture/media/media_module.h"

namespace vz::record {

// nullptr with `error` set if the module cannot be loaded.
const capture::MediaModule* load_media_module(std::string& error);

}  // namespace vz::record
