// SPDX-License-Identifier: GPL-3.0-or-later
// The picture on screen saved as the recorder saves frames: an indexed PNG with
// the DAC's colours, here at 5x6, 1600x1200 square pixels, the size image
// viewers show right whatever they make of the pixel-shape tag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/sdl/presenter.h"
#include "platform/vga.h"

namespace vz {

// Reads an environment variable; nullptr when unset.
using Environment = std::function<const char*(const char*)>;

// The user's pictures folder, as xdg-user-dir PICTURES finds it:
// $XDG_PICTURES_DIR, or the one user-dirs.dirs in the configuration folder
// names, when it exists; otherwise the home folder ($HOME, else the account's).
// Never the working folder: "" only when there is no home folder at all.
std::string pictures_folder(const Environment& environment);

// "vozizora-00123.png" for frame 123; a later copy of the same frame adds
// "-2", "-3" ... rather than replace an earlier picture.
std::string screenshot_name(std::int64_t frame, int copy = 1);

// Writes the picture into `folder` under the first free name; returns its path,
// or nothing with `error` naming the file and the cause.
std::optional<std::string> save_screenshot(const std::string& folder, std::int64_t frame,
                                           const Surface& screen, const Dac& dac,
                                           std::string& error);

}  // namespace vz
