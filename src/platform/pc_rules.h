// SPDX-License-Identifier: GPL-3.0-or-later
// The small rules of the PC that every machine behind Platform keeps the same
// way: how a palette load lands in the DAC, where a DOS text ends, and how the
// OPL2's two ports add up to register writes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/vga.h"

namespace vz {

// Loads `count` entries from `start_index`: 3*count components, each cut to
// its 6 bits, the entries past 255 wrapping round to 0.
inline void load_dac_entries(Dac& dac, std::uint8_t start_index, int count,
                             const std::uint8_t* components) {
    for (int i = 0; i < 3 * count; ++i)
        dac[(3 * start_index + i) % dac_components] = components[i] & 0x3F;
}

// What DOS prints of `text`: its bytes up to, not including, the first '$'
// (all of it, should there be none).
inline std::string_view dos_text(const char* text) {
    const char* end = std::strchr(text, '$');
    return {text, end ? std::size_t(end - text) : std::strlen(text)};
}

// One operation at the AdLib ports.
enum class BusOp : std::uint8_t { select, data, status };

struct BusEvent {
    BusOp op;
    std::uint8_t value;  // the register or value written; 0 for a status read
    bool operator==(const BusEvent&) const = default;
};

// What the OPL2's status port reads while its timers stand still and no
// interrupt is pending, as they do through the whole show: the timer flags
// (bits 7-5) clear, and bits 2 and 1 set, which an OPL2 reads and an OPL3 does
// not. Every machine answers the same.
inline constexpr std::uint8_t opl2_idle_status = 0x06;

using RegisterWrite = std::pair<std::uint8_t, std::uint8_t>;  // register, value

// Follows the bus: a data write goes to the register selected last (0 before
// any selection).
struct RegisterLatch {
    std::uint8_t selected = 0;

    std::optional<RegisterWrite> take(const BusEvent& event) {
        if (event.op == BusOp::select) selected = event.value;
        if (event.op != BusOp::data) return std::nullopt;
        return RegisterWrite{selected, event.value};
    }
};

}  // namespace vz
