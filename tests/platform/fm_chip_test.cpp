// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fm/fm_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/fm/dc_blocker.h"
#include "platform/fm/fm_state.h"
#include "platform/fm/opl2_gate.h"
#include "platform/headless.h"
#include "sound/drone.h"

namespace vz {
namespace {

TEST(Opl2Gate, WaveformRegistersCountOnlyWhileEnabled) {
    struct Case {
        const char* name;
        std::vector<RegisterWrite> writes;
        // The last value each listed register must have received; registers left out of the list
        // are not checked.
        std::vector<RegisterWrite> chip_holds;
    };
    // The waveform registers run from E0h to F5h, and bit 5 of register 01h (0x20) enables them.
    // So 0x21 enables and 0x1F, with every lower bit set, disables. DFh and F6h sit just outside
    // the range at either end.
    const Case cases[] = {
        {"disabled: the chip gets 0", {{0xE0, 0x03}, {0xF5, 0x02}}, {{0xE0, 0x00}, {0xF5, 0x00}}},
        {"enabled first", {{0x01, 0x20}, {0xE0, 0x03}}, {{0x01, 0x20}, {0xE0, 0x03}}},
        {"enabled later: the kept values follow",
         {{0xE3, 0x01}, {0xF5, 0x02}, {0x01, 0x20}},
         {{0xE3, 0x01}, {0xF5, 0x02}}},
        {"disabled again: back to 0",
         {{0x01, 0x20}, {0xE0, 0x03}, {0x01, 0x00}},
         {{0x01, 0x00}, {0xE0, 0x00}}},
        {"other bits of 01h neither enable nor disable",
         {{0x01, 0x21}, {0xE0, 0x03}, {0x01, 0x1F}},
         {{0x01, 0x1F}, {0xE0, 0x00}}},
        {"bit 5 of another register enables nothing", {{0x02, 0x20}, {0xE0, 0x03}}, {{0xE0, 0x00}}},
        {"registers around the range pass unchanged",
         {{0xDF, 0x03}, {0xF6, 0x03}, {0x20, 0xF0}},
         {{0xDF, 0x03}, {0xF6, 0x03}, {0x20, 0xF0}}},
    };
    for (const Case& c : cases) {
        std::array<int, 256> chip;
        // -1 cannot be a register value, so a register the gate did not pass on is told apart from
        // one it set to 0.
        chip.fill(-1);
        Opl2Gate gate;
        // One write to the gate may reach the chip as several: enabling through 01h also sends on
        // the values kept for E3h and F5h. The array keeps the latest value per register.
        for (const auto& [reg, value] : c.writes)
            gate.write(reg, value, [&](std::uint8_t r, std::uint8_t v) { chip[r] = v; });
        for (const auto& [reg, value] : c.chip_holds)
            EXPECT_EQ(chip[reg], value) << c.name << ": register " << std::hex << int(reg);
    }
}

// The show's start-up writes, with register E0h's value replaced and, when
// asked, waveform select enabled between the silence and the drone.
std::vector<RegisterWrite> drone_writes(std::uint8_t e0, bool waveform_enable) {
    HeadlessPc pc;
    opl_silence(pc);
    std::vector<RegisterWrite> writes = pc.register_writes();
    // This has to follow the silence, which writes 0 into 01h too, and precede the drone, so that
    // the E0h value arrives with waveform select already on.
    if (waveform_enable) writes.emplace_back(0x01, 0x20);
    HeadlessPc drone;
    start_drone(drone);
    // Just the value for E0h is swapped, so the order and number of writes stay the same for any
    // e0.
    for (auto [reg, value] : drone.register_writes())
        writes.emplace_back(reg, reg == 0xE0 ? e0 : value);
    return writes;
}

std::vector<float> render(const std::vector<RegisterWrite>& writes) {
    // Each run starts from a new chip, so two renders differ only through their register writes.
    FmChip chip;
    for (const auto& [reg, value] : writes) chip.write(reg, value);
    std::vector<float> out(8192);
    chip.render(out);
    return out;
}

TEST(FmChip, WaveformThreeSoundsLikeASineUnlessWaveformSelectIsEnabled) {
    // The emulator spaces register writes a few samples apart, so only runs
    // with the same number of writes can match sample for sample.
    const std::vector<float> sine = render(drone_writes(0x00, false));
    const std::vector<float> gated = render(drone_writes(0x03, false));
    // Enabling adds one write, which shifts the timing, so the enabled run needs a sine of its own
    // with the same number of writes to be compared against.
    const std::vector<float> enabled_sine = render(drone_writes(0x00, true));
    const std::vector<float> enabled = render(drone_writes(0x03, true));
    // Without this check, two silent renders would be equal and the comparison below would prove
    // nothing.
    ASSERT_GT(*std::max_element(sine.begin(), sine.end()), 0.05f) << "the drone sounds";
    EXPECT_EQ(gated, sine) << "01h bit 5 clear: waveform 3 plays as a sine";
    EXPECT_NE(enabled, enabled_sine) << "01h bit 5 set: waveform 3 is heard";
    EXPECT_NE(enabled, gated);
}

TEST(FmChip, SilencedDroneSettlesToZeroWithoutAStep) {
    FmChip chip;
    for (const auto& [reg, value] : drone_writes(0x03, false)) chip.write(reg, value);
    std::vector<float> drone(FmChip::rate_hz / 5);
    chip.render(drone);
    // The biggest jump between neighbouring samples of the playing drone becomes the limit for the
    // jump at the silence, so the test needs no fixed idea of how loud a click is.
    float largest_step = 0.0f;
    for (std::size_t i = 1; i < drone.size(); ++i)
        largest_step = std::max(largest_step, std::abs(drone[i] - drone[i - 1]));

    HeadlessPc pc;
    opl_silence(pc);
    // The silence goes to the same chip that played the drone, so after.front() directly follows
    // drone.back() in the output.
    for (const auto& [reg, value] : pc.register_writes()) chip.write(reg, value);
    std::vector<float> after(FmChip::rate_hz / 2);
    chip.render(after);
    EXPECT_LE(std::abs(after.front() - drone.back()), largest_step) << "no click at the silence";
    // Only the last 1000 samples of the half second count, which leaves the level time to decay
    // first.
    float peak_late = 0.0f;
    for (std::size_t i = after.size() - 1000; i < after.size(); ++i)
        peak_late = std::max(peak_late, std::abs(after[i]));
    EXPECT_LT(peak_late, 1e-3f) << "the frozen level has drained away";
}

TEST(DcBlocker, RemovesAConstantAndKeepsTheDrone) {
    constexpr double rate = FmChip::rate_hz;
    DcBlocker step(FmChip::dc_cutoff_hz, rate);
    double y = 0.0;
    // A constant 0.5 is fed for 0.2 s and the last output must be under 0.005, which is 1% of the
    // input.
    for (int i = 0; i < int(rate * 0.2); ++i) y = step.step(0.5);
    EXPECT_LT(std::abs(y), 0.005) << "a step has all but gone after 200 ms";

    struct Case {
        double hz;
        double min_gain;
    };
    // The lowest tone is allowed the most loss, up to 4% at 20.39 Hz against 0.1% at 1000 Hz, as a
    // filter that removes constants weakens low tones most.
    const Case cases[] = {{20.39, 0.96}, {122.33, 0.998}, {1000.0, 0.999}};
    for (const Case& c : cases) {
        DcBlocker filter(FmChip::dc_cutoff_hz, rate);
        double peak = 0.0;
        for (int i = 0; i < int(rate); ++i) {
            const double out = filter.step(std::sin(2 * std::numbers::pi * c.hz * i / rate));
            // The input has amplitude 1, so the peak output is the gain itself. The first half
            // second is left out because the filter's settling could raise the peak.
            if (i > rate / 2) peak = std::max(peak, std::abs(out));
        }
        EXPECT_GT(peak, c.min_gain) << c.hz << " Hz";
        EXPECT_LT(peak, 1.001) << c.hz << " Hz";
    }
}

// Every pointer of a chip record moved into a copy of it lands on the same
// member of the copy; a copy keeps none into the record it came from.
TEST(FmChipState, RelocationMovesEveryPointerIntoTheCopy) {
    auto original = std::make_unique<opl3_chip>();
    OPL3_Reset(original.get(), FmChip::rate_hz);
    // Four-operator pairs, and rhythm mode, point slots and channels at more
    // places than a reset does.
    OPL3_WriteReg(original.get(), 0x105, 0x01);
    OPL3_WriteReg(original.get(), 0x104, 0x3F);
    OPL3_WriteReg(original.get(), 0xBD, 0x20);
    OPL3_WriteReg(original.get(), 0xC0, 0x01);
    OPL3_WriteReg(original.get(), 0x20, 0xC0);
    // A plain copy duplicates the pointer values, so until relocate() runs the copy's pointers
    // still lead into the original.
    auto copy = std::make_unique<opl3_chip>(*original);
    const auto from = reinterpret_cast<std::uintptr_t>(original.get());
    const auto to = reinterpret_cast<std::uintptr_t>(copy.get());
    relocate(*copy, from, to);

    int moved = 0;
    // A null pointer must stay null; any other must lie inside the original and keep its offset.
    // One that pointed 40 bytes into the original must point 40 bytes into the copy.
    const auto expect_moved = [&](const void* was, const void* now, const char* what, int i) {
        const auto at = reinterpret_cast<std::uintptr_t>(was);
        if (was == nullptr) {
            EXPECT_EQ(now, nullptr) << what << " " << i;
            return;
        }
        ASSERT_TRUE(at >= from && at < from + sizeof(opl3_chip)) << what << " " << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(now), at - from + to) << what << " " << i;
        ++moved;
    };
    for (int i = 0; i < 36; ++i) {
        const opl3_slot &a = original->slot[i], &b = copy->slot[i];
        expect_moved(a.channel, b.channel, "slot channel", i);
        expect_moved(a.chip, b.chip, "slot chip", i);
        expect_moved(a.mod, b.mod, "slot mod", i);
        expect_moved(a.trem, b.trem, "slot trem", i);
    }
    for (int i = 0; i < 18; ++i) {
        const opl3_channel &a = original->channel[i], &b = copy->channel[i];
        for (int j = 0; j < 2; ++j) expect_moved(a.slots[j], b.slots[j], "channel slot", i);
        expect_moved(a.pair, b.pair, "channel pair", i);
        expect_moved(a.chip, b.chip, "channel chip", i);
        for (int j = 0; j < 4; ++j) expect_moved(a.out[j], b.out[j], "channel out", i);
    }
    // Guards against a pass where most pointers were null. The loops visit 36 * 4 = 144 slot
    // pointers and 18 * 8 = 144 channel pointers, so more than half of the 288 must really have
    // moved.
    EXPECT_GT(moved, 36 * 4);
    // And the copy plays on as the original does.
    for (int i = 0; i < 1000; ++i) {
        // Both chips advance in turn, so a pointer still shared between them could let one disturb
        // the other and show up as a differing sample.
        Bit16s a[2], b[2];
        OPL3_Generate(original.get(), a);
        OPL3_Generate(copy.get(), b);
        ASSERT_EQ(a[0], b[0]) << "sample " << i;
        ASSERT_EQ(a[1], b[1]) << "sample " << i;
    }
}

}  // namespace
}  // namespace vz
