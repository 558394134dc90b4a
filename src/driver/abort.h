// SPDX-License-Identifier: GPL-3.0-or-later
// What a positive Esc test throws. It carries nothing and nothing on the way out
// may touch the show's state: demo_main catches it and runs the shutdown.
#pragma once

namespace vz {

struct ShowAborted {};

}  // namespace vz
