// SPDX-License-Identifier: GPL-3.0-or-later
// The show in WebAssembly under node, as the page plays it (on the page's PC,
// through its ring of frames) but without waiting for any clock: what it
// writes is compared with the native recorder's.
//
//   vozizora-wasm-record [--esc-at N] [--hashes FILE] [--opl-log FILE]
//                        [--writes FILE] [--drone FILE]
//
// --hashes: "N SCREEN DAC" per frame as the native recorder writes it;
// --opl-log: "RR VV" per register write; --writes: "FRAME RR VV" with the
// frames the writes were made in; --drone: the drone as raw float32 samples
// at the chip's rate, through the page's audio feeder in worklet-sized blocks.
// FILE "-" is standard output. Prints ".done." as the show ends.
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/timing.h"
#include "driver/demo.h"
#include "platform/web/drone_feed.h"
#include "platform/web/web_pc.h"

namespace {

using namespace vz;
using namespace vz::web;

struct Output {
    std::FILE* file = nullptr;
    bool open(const char* path) {
        file = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
        return file != nullptr;
    }
};

int usage() {
    std::fprintf(stderr,
                 "usage: vozizora-wasm-record [--esc-at N] [--hashes FILE] [--opl-log FILE] "
                 "[--writes FILE] [--drone FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long esc_at = -1;
    Output hashes, opl_log, writes_out, drone_out;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--esc-at") {
            char* end = nullptr;
            esc_at = std::strtol(value, &end, 10);
            ok = *end == '\0' && esc_at >= 0;
        } else if (option == "--hashes") {
            ok = hashes.open(value);
        } else if (option == "--opl-log") {
            ok = opl_log.open(value);
        } else if (option == "--writes") {
            ok = writes_out.open(value);
        } else if (option == "--drone") {
            ok = drone_out.open(value);
        } else {
            return usage();
        }
        if (!ok) {
            std::fprintf(stderr, "vozizora-wasm-record: bad value for %s: %s\n", option.c_str(),
                         value);
            return 2;
        }
    }

    std::unique_ptr<WebPc> pc;
    std::vector<StampedWrite> writes;
    const auto take_writes = [&] {
        for (const StampedWrite& w : pc->take_writes()) writes.push_back(w);
    };
    pc = std::make_unique<WebPc>([&](std::uint32_t frame) {
        take_writes();
        // The page takes every frame at once here: no clock to wait for.
        if (const FramePicture* shown = pc->ring().take_due(frame); shown != nullptr && hashes.file)
            std::fprintf(
                hashes.file, "%u %016llx %016llx\n", shown->frame,
                static_cast<unsigned long long>(
                    XXH64(shown->screen.data(), shown->screen.size(), 0)),
                static_cast<unsigned long long>(XXH64(shown->dac.data(), shown->dac.size(), 0)));
        if (long(frame) == esc_at) pc->press(0x01);
    });
    if (esc_at == 0) pc->press(0x01);
    auto show = std::unique_ptr<Show>(new Show{*pc});
    demo_main(*show);
    // The last frame's picture is still in the ring.
    if (const FramePicture* shown = pc->ring().take_due(pc->frames());
        shown != nullptr && hashes.file)
        std::fprintf(
            hashes.file, "%u %016llx %016llx\n", shown->frame,
            static_cast<unsigned long long>(XXH64(shown->screen.data(), shown->screen.size(), 0)),
            static_cast<unsigned long long>(XXH64(shown->dac.data(), shown->dac.size(), 0)));
    take_writes();

    for (const StampedWrite& w : writes) {
        if (opl_log.file) std::fprintf(opl_log.file, "%02x %02x\n", w.reg, w.value);
        if (writes_out.file)
            std::fprintf(writes_out.file, "%u %02x %02x\n", w.frame, w.reg, w.value);
    }
    if (drone_out.file) {
        DroneFeed feed;
        for (const StampedWrite& w : writes) feed.write(w.frame, w.reg, w.value);
        const std::uint64_t total = capture::samples_through(pc->frames(), DroneFeed::rate_hz);
        std::vector<float> block(128);
        while (feed.samples() < total) {
            const std::uint64_t n = std::min<std::uint64_t>(block.size(), total - feed.samples());
            feed.render(std::span<float>(block).first(n));
            std::fwrite(block.data(), sizeof(float), n, drone_out.file);
        }
    }
    for (Output* o : {&hashes, &opl_log, &writes_out, &drone_out})
        if (o->file && o->file != stdout) std::fclose(o->file);
    std::fflush(stdout);
    std::fputs(pc->printed().c_str(), stdout);
    return pc->exit_status().value_or(255);
}
