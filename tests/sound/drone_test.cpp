// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/headless.h"
#include "sound/drone.h"
#include "support/sequence_compare.h"

namespace vz {
namespace {

// Checks the sound chip's traffic as HeadlessPc records it, once as raw bus operations and
// otherwise as register and value pairs. The status reads are the chip's settling time after a
// select and after a data write, so their number matters: one write makes 1 + 3 + 1 + 16 = 21
// operations.
TEST(Drone, EachWriteIsSelectThreeReadsDataSixteenReads) {
    HeadlessPc pc;
    opl_write(pc, 0xA0, 0xAE);
    std::vector<BusEvent> expected{{BusOp::select, 0xA0}};
    for (int i = 0; i < 3; ++i) expected.push_back({BusOp::status, 0});
    expected.push_back({BusOp::data, 0xAE});
    for (int i = 0; i < 16; ++i) expected.push_back({BusOp::status, 0});
    EXPECT_EQ(pc.bus(), expected);
}

TEST(Drone, SilenceZeroesF5hDownTo01h) {
    HeadlessPc pc;
    opl_silence(pc);
    std::vector<RegisterWrite> expected;
    // Order counts as well as content: 245 writes, highest register first.
    for (int reg = 0xF5; reg >= 0x01; --reg) expected.emplace_back(reg, 0);
    EXPECT_SEQUENCE_EQ(pc.register_writes(), expected);
}

TEST(Drone, TwelveWritesEachRegisterOnceKeyOnLast) {
    HeadlessPc pc;
    start_drone(pc);
    // 0xB0 comes last because its bit 0x20 starts the note, with the other registers already set.
    const std::vector<RegisterWrite> expected = {
        {0x20, 0xF0}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x77}, {0xA0, 0xAE}, {0x23, 0x73},
        {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x77}, {0xC0, 0x04}, {0xE0, 0x03}, {0xB0, 0x25}};
    EXPECT_SEQUENCE_EQ(pc.register_writes(), expected);
}

}  // namespace
}  // namespace vz
