// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fm/fm_chip.h"

#include <algorithm>
#include <array>

#include "platform/fm/fm_state.h"

namespace vz {

FmChip::FmChip() : opl_(std::make_unique<opl3_chip>()) { OPL3_Reset(opl_.get(), rate_hz); }

FmChip::~FmChip() = default;

void FmChip::write(std::uint8_t reg, std::uint8_t value) {
    // One write may become 23: when the enable bit in register 01h flips, the gate sends 01h
    // itself and then the 22 waveform registers E0h-F5h.
    gate_.write(reg, value, [this](std::uint8_t r, std::uint8_t v) {
        OPL3_WriteRegBuffered(opl_.get(), r, v);
    });
}

void FmChip::render(std::span<float> out) {
    constexpr std::size_t chunk = 256;
    // Left and right samples alternate, hence two values for each output sample. A request for 600
    // samples runs as 256, 256 and 88.
    std::array<Bit16s, 2 * chunk> stereo;
    while (!out.empty()) {
        const std::size_t n = std::min(out.size(), chunk);
        OPL3_GenerateStream(opl_.get(), stereo.data(), Bit32u(n));
        for (std::size_t i = 0; i < n; ++i) {
            // In its OPL2 mode the emulator sends every channel to both sides.
            const double mono = (double(stereo[2 * i]) + double(stereo[2 * i + 1])) / 65536.0;
            out[i] = static_cast<float>(dc_.step(mono));
        }
        out = out.subspan(n);
    }
}

void FmChip::save(State& state) const {
    state.chip = *opl_;
    // The pointers inside the copy still refer to this object's record, not to the copy, so its
    // address must travel with them.
    state.address = reinterpret_cast<std::uintptr_t>(opl_.get());
    state.gate = gate_;
    state.dc = dc_;
}

void FmChip::restore(const State& state) {
    *opl_ = state.chip;
    // Must follow the copy, which has just overwritten this record's pointers with those of the
    // saved one.
    relocate(*opl_, state.address, reinterpret_cast<std::uintptr_t>(opl_.get()));
    gate_ = state.gate;
    dc_ = state.dc;
}

void relocate(opl3_chip& chip, std::uintptr_t from, std::uintptr_t to) {
    const auto move = [from, to](auto*& pointer) {
        using Pointer = std::remove_reference_t<decltype(pointer)>;
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pointer);
        // Null and anything else outside the old record stay as they are. With from 1000h and to
        // 5000h, a pointer at 1040h becomes 5040h.
        if (at < from || at >= from + sizeof(opl3_chip)) return;
        pointer = reinterpret_cast<Pointer>(at - from + to);
    };
    for (opl3_slot& slot : chip.slot) {
        move(slot.channel);
        move(slot.chip);
        move(slot.mod);
        move(slot.trem);
    }
    for (opl3_channel& channel : chip.channel) {
        for (opl3_slot*& slot : channel.slots) move(slot);
        move(channel.pair);
        move(channel.chip);
        for (Bit16s*& out : channel.out) move(out);
    }
}

}  // namespace vz
