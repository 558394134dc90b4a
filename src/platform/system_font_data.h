// SPDX-License-Identifier: GPL-3.0-or-later
// The character set both platforms hand out as the firmware font: 256 glyphs of
// 8x16 in code page 866 order, built from a console font at build time.
#pragma once

#include <array>
#include <cstdint>

namespace vz {

extern const std::array<std::uint8_t, 4096> vga_font_866;

}  // namespace vz
