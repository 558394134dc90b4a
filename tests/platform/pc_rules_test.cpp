// SPDX-License-Identifier: GPL-3.0-or-later
// The rules every machine behind Platform shares: a palette load's 6-bit cut
// and wrap past entry 255, DOS text up to '$', the OPL2's two ports as
// register writes, and the DAC's colours as 8-bit RGB.
#include "platform/pc_rules.h"
#include "support/sequence_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz {
namespace {

TEST(PcRules, DacLoadsCutComponentsToSixBitsAndWrapPastTheLastEntry) {
    struct Case {
        std::uint8_t start;
        std::vector<std::uint8_t> components;
        int at;  // component index where the first lands
    };
    const Case cases[] = {
        {0, {1, 2, 3}, 0},
        {10, {0x3F, 0x40, 0xFF}, 30},       // 0x40 keeps none of its bits, 0xFF six
        {255, {7, 8, 9, 10, 11, 12}, 765},  // the second entry lands on entry 0
    };
    for (const Case& c : cases) {
        Dac dac{};
        dac.fill(0x2A);
        const int count = int(c.components.size() / 3);
        load_dac_entries(dac, c.start, count, c.components.data());
        for (std::size_t i = 0; i < c.components.size(); ++i)
            EXPECT_EQ(dac[(c.at + i) % 768], c.components[i] & 0x3F)
                << "start " << int(c.start) << ", " << i;
        int untouched = 0;
        for (const std::uint8_t v : dac) untouched += v == 0x2A;
        EXPECT_EQ(untouched, 768 - int(c.components.size())) << "start " << int(c.start);
    }
}

TEST(PcRules, DosTextEndsBeforeTheFirstDollar) {
    EXPECT_EQ(dos_text(".done.$"), ".done.");
    EXPECT_EQ(dos_text("a$b$"), "a");
    EXPECT_EQ(dos_text("$"), "");
    EXPECT_EQ(dos_text("no end"), "no end");
}

TEST(PcRules, DataGoesToTheRegisterSelectedLast) {
    const BusEvent bus[] = {{BusOp::data, 9},      {BusOp::select, 0x20}, {BusOp::status, 0},
                            {BusOp::data, 1},      {BusOp::data, 2},      {BusOp::select, 0xB0},
                            {BusOp::select, 0x40}, {BusOp::data, 3}};
    RegisterLatch latch;
    std::vector<RegisterWrite> writes;
    for (const BusEvent& event : bus)
        if (const auto write = latch.take(event)) writes.push_back(*write);
    EXPECT_SEQUENCE_EQ(writes,
                       (std::vector<RegisterWrite>{{0, 9}, {0x20, 1}, {0x20, 2}, {0x40, 3}}));
}

TEST(PcRules, PaletteColoursRepeatTheTopBitsBelow) {
    Dac dac{};
    const std::uint8_t entry[] = {0, 1, 63, 32, 31, 0x7F};  // entries 0 and 1
    std::copy(std::begin(entry), std::end(entry), dac.begin());
    const auto colours = rgb_palette(dac);
    EXPECT_EQ(colours[0], 0x0004FFu);
    EXPECT_EQ(colours[1], 0x827DFFu);  // 0x7F is read as its six bits, 63
    EXPECT_EQ(colours[2], 0u);
}

}  // namespace
}  // namespace vz
