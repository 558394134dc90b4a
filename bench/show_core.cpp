// SPDX-License-Identifier: GPL-3.0-or-later
// The show's core alone: the whole show on the headless PC, with no observer,
// on each instruction set's kernels, the fastest of several plays. Built
// natively and as WebAssembly (run under node), so that bench/run can set the
// two side by side. Prints one line per set: "<isa> <milliseconds>".
//
//   vozizora_show_core [plays]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/demo.h"
#include "driver/kernels.h"
#include "platform/headless.h"

namespace {

double one_show_ms(const vz::Kernels& kernels) {
    vz::HeadlessPc pc;
    // Braces: an aggregate, which not every compiler builds from parentheses.
    const std::unique_ptr<vz::Show> show(new vz::Show{pc});
    show->kernels = kernels;
    const auto start = std::chrono::steady_clock::now();
    vz::demo_main(*show);
    const auto end = std::chrono::steady_clock::now();
    if (pc.frames() != vz::show_frames) std::abort();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    for (const vz::Isa isa : vz::built_isas()) {
        if (!vz::isa_runs(isa)) continue;
        double fastest = 1e300;
        for (int i = 0; i < plays; ++i)
            fastest = std::min(fastest, one_show_ms(vz::kernels_for(isa)));
        std::printf("%s %.3f\n", vz::isa_name(isa), fastest);
    }
}
