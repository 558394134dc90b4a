// SPDX-License-Identifier: GPL-3.0-or-later
// A regression guard, not a proof: the hashes of a few frames of the whole show
// as the recorder writes them. A change here means the picture changed; whether
// the new one is right is for the subsystems' own tests to say.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "driver/demo.h"
#include "platform/headless.h"
#include "support/surface_compare.h"

namespace vz {
namespace {

TEST(Golden, WholeShowFrameHashesAreUnchanged) {
    const std::map<std::uint32_t, test::FrameHashes> golden = {
        {1, {0xb3fc47285725771e, 0xeb495404087ba727}},     // act one's first caption
        {920, {0x4cd3497c266997c6, 0xeb495404087ba727}},   // act one's last screen
        {1500, {0x6b3560e643b6addc, 0xeb495404087ba727}},  // act two, sharp spin
        {2160, {0x7c60bfb3c134873b, 0xeb495404087ba727}},  // act two, softened spin
        {2500, {0x2be16834d0b4b528, 0xac54d6360891a4a1}},  // a bump run
        {2860, {0xa68ad1e6a8ccc172, 0xac54d6360891a4a1}},  // the end of the melt
        {3060, {0xda6e8c605442f1f0, 0xeb495404087ba727}},  // the end of the greetings fade
        {4000, {0x59562a41bc073c6b, 0xeb495404087ba727}},  // a greetings screen
        {5580, {0x0c49e978a21467c8, 0xeb495404087ba727}},  // the last frame
    };
    struct Seen {
        test::FrameHashes hashes;
        std::unique_ptr<Surface> screen;
        Dac dac;
    };
    HeadlessPc pc;
    std::map<std::uint32_t, Seen> seen;
    pc.set_observer([&](std::uint32_t frame, const Surface& screen, const Dac& dac) {
        if (golden.count(frame))
            seen[frame] = {test::hash_frame(screen, dac), std::make_unique<Surface>(screen), dac};
    });
    auto show = std::make_unique<Show>(pc);
    demo_main(*show);
    ASSERT_EQ(seen.size(), golden.size());
    for (const auto& [frame, hashes] : golden) {
        const Seen& got = seen.at(frame);
        if (got.hashes == hashes) continue;
        const auto picture = test::write_output_picture("golden-frame-" + std::to_string(frame),
                                                        *got.screen, got.dac);
        ADD_FAILURE() << "frame " << frame << ": got " << got.hashes << ", want " << hashes
                      << "\nthe frame as drawn now: " << picture.string()
                      << "\nif the new picture is right, take the new line from"
                         " `build/apps/vozizora-record --hashes - | grep '^"
                      << frame << " '`";
    }
}

}  // namespace
}  // namespace vz
