// SPDX-License-Identifier: GPL-3.0-or-later
// The WebAssembly build of the tests writes no pictures: the PNG writer
// (libpng) is not part of it. A failing surface comparison still says how many
// pixels differ and where the first is; the native build writes the pictures.
#include "capture/png_file.h"

namespace vz::capture {

void write_png_frame(const std::string&, const Surface&, const Dac&, Scale) {}

}  // namespace vz::capture
