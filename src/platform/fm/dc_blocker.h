// SPDX-License-Identifier: GPL-3.0-or-later
// A one-pole high-pass of a few hertz: a sound card's AC-coupled output. The FM
// chip can stop on any level (with F-number and release rate 0 its phase and
// envelope freeze); through this filter that level fades to silence.
#pragma once

#include <cmath>
#include <numbers>

namespace vz {

class DcBlocker {
public:
    DcBlocker(double cutoff_hz, double rate_hz)
        : pole_(std::exp(-2.0 * std::numbers::pi * cutoff_hz / rate_hz)) {}

    double step(double x) {
        const double y = x - previous_in_ + pole_ * previous_out_;
        previous_in_ = x;
        previous_out_ = y;
        return y;
    }

private:
    double pole_;
    double previous_in_ = 0.0;
    double previous_out_ = 0.0;
};

}  // namespace vz
