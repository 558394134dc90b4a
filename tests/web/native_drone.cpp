// SPDX-License-Identifier: GPL-3.0-or-later
// The drone as the native recorder renders it, as raw float32 samples at the
// chip's rate: the show on the headless PC, each frame's register writes
// applied where that frame ends (the recorder's capture order), through the
// native build's FM chip. Built for the build machine against the native
// build's libraries; the WebAssembly drone is compared with what it writes.
//
//   native-drone [--esc-at N] OUTPUT.f32
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/drone_track.h"
#include "driver/demo.h"
#include "platform/headless.h"

int main(int argc, char** argv) {
    std::vector<vz::KeyEvent> keys;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--esc-at") == 0) {
        keys.push_back({static_cast<std::uint32_t>(std::atol(argv[2])), 0x01});
        arg = 3;
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: native-drone [--esc-at N] OUTPUT.f32\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[arg], "wb");
    if (out == nullptr) return 2;

    vz::HeadlessPc pc(keys);
    pc.set_text_output(stdout);  // ".done.", as the recorder prints it
    vz::capture::DroneTrack drone;
    std::size_t seen = 0;
    std::uint8_t selected = 0;
    const auto apply_writes = [&] {
        for (; seen < pc.bus().size(); ++seen) {
            const vz::BusEvent& event = pc.bus()[seen];
            if (event.op == vz::BusOp::select) selected = event.value;
            if (event.op == vz::BusOp::data) drone.write(selected, event.value);
        }
    };
    const auto render = [&](std::uint32_t frames) {
        const std::span<const float> sound = drone.render_through(frames);
        std::fwrite(sound.data(), sizeof(float), sound.size(), out);
    };
    pc.set_observer([&](std::uint32_t frame, const vz::Surface&, const vz::HeadlessPc::Dac&) {
        // The writes made during the frame before sound from its end on.
        render(frame - 1);
        apply_writes();
    });
    auto show = std::unique_ptr<vz::Show>(new vz::Show{pc});
    vz::demo_main(*show);
    render(pc.frames());
    apply_writes();
    return std::fclose(out) == 0 ? 0 : 2;
}
