// SPDX-License-Identifier: GPL-3.0-or-later
// A deterministic PC for tests and the recorder. Every wait for the retrace takes
// exactly one virtual frame; a key script sets the latest scan code at given
// frames; an observer sees the screen and the DAC as each frame begins; every
// bus operation, mode switch, palette load and text is recorded.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc_rules.h"
#include "platform/platform.h"

namespace vz {

// At the start of `frame` the latest scan code becomes `code`; frame 0 means
// before start-up. Events of one frame apply in the order given.
struct KeyEvent {
    std::uint32_t frame = 0;
    std::uint8_t code = 0;
};

struct DacLoad {
    std::uint32_t frame;  // frames begun before the load
    std::uint8_t start_index;
    int count;
};

class HeadlessPc final : public Platform {
public:
    using Dac = vz::Dac;  // the one DAC type, by the name the capture code uses
    // Called as frame `frame` (from 1) begins, with what the display shows then.
    using FrameObserver =
        std::function<void(std::uint32_t frame, const Surface& screen, const Dac& dac)>;

    explicit HeadlessPc(std::vector<KeyEvent> key_script = {});

    void set_observer(FrameObserver observer) { observer_ = std::move(observer); }
    // print_text also writes here (the recorder passes stdout); nullptr: record only.
    void set_text_output(std::FILE* out) { text_output_ = out; }

    void set_video_mode(std::uint8_t mode) override;
    void load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) override;
    bool retrace_active() override;
    Surface& screen() override { return screen_; }
    std::uint8_t read_scan_code() override { return scan_code_; }
    void fm_select(std::uint8_t reg) override;
    void fm_data(std::uint8_t value) override;
    std::uint8_t fm_status() override;
    std::span<const std::uint8_t, font_bytes> system_font() override;
    void print_text(const char* text) override;
    void exit_program(std::uint8_t status) override;

    std::uint32_t frames() const { return frame_; }
    const Dac& dac() const { return dac_; }
    const std::vector<BusEvent>& bus() const { return bus_; }
    // The register writes the bus log adds up to: each data write with the
    // register selected last.
    std::vector<RegisterWrite> register_writes() const;
    const std::vector<std::uint8_t>& mode_switches() const { return modes_; }
    const std::vector<DacLoad>& dac_loads() const { return dac_loads_; }
    const std::string& printed() const { return printed_; }
    std::optional<std::uint8_t> exit_status() const { return exit_status_; }

private:
    void begin_frame();

    std::vector<KeyEvent> key_script_;  // sorted by frame, stable
    std::size_t next_key_ = 0;
    std::uint8_t scan_code_ = 0;
    bool retrace_ = true;  // the show starts inside a retrace
    std::uint32_t frame_ = 0;
    Surface screen_{};
    Dac dac_{};
    std::vector<BusEvent> bus_;
    std::vector<std::uint8_t> modes_;
    std::vector<DacLoad> dac_loads_;
    std::string printed_;
    std::optional<std::uint8_t> exit_status_;
    FrameObserver observer_;
    std::FILE* text_output_ = nullptr;
};

}  // namespace vz
