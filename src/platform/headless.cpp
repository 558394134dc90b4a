// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless.h"

#include <algorithm>

#include "platform/system_font_data.h"

namespace vz {

HeadlessPc::HeadlessPc(std::vector<KeyEvent> key_script) : key_script_(std::move(key_script)) {
    std::stable_sort(key_script_.begin(), key_script_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
    // Made before the show starts, so that recording allocates nothing while it
    // plays: a whole show makes 502 register writes of 21 bus operations each,
    // two mode switches and three palette loads.
    bus_.reserve(16384);
    modes_.reserve(16);
    dac_loads_.reserve(16);
    printed_.reserve(64);
    for (; next_key_ < key_script_.size() && key_script_[next_key_].frame == 0; ++next_key_)
        scan_code_ = key_script_[next_key_].code;
}

void HeadlessPc::begin_frame() {
    ++frame_;
    for (; next_key_ < key_script_.size() && key_script_[next_key_].frame <= frame_; ++next_key_)
        scan_code_ = key_script_[next_key_].code;
    if (observer_) observer_(frame_, screen_, dac_);
}

bool HeadlessPc::retrace_active() {
    // The virtual beam leaves or enters the retrace at every poll, so the wait for
    // the retrace's start takes two polls and each off-to-on change is one frame.
    retrace_ = !retrace_;
    if (retrace_) begin_frame();
    return retrace_;
}

void HeadlessPc::set_video_mode(std::uint8_t mode) {
    // The screen memory keeps what it held: a test can still see the last picture.
    modes_.push_back(mode);
}

void HeadlessPc::load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) {
    dac_loads_.push_back({frame_, start_index, count});
    load_dac_entries(dac_, start_index, count, components);
}

void HeadlessPc::fm_select(std::uint8_t reg) { bus_.push_back({BusOp::select, reg}); }
void HeadlessPc::fm_data(std::uint8_t value) { bus_.push_back({BusOp::data, value}); }
std::uint8_t HeadlessPc::fm_status() {
    bus_.push_back({BusOp::status, 0});
    return opl2_idle_status;
}

std::vector<RegisterWrite> HeadlessPc::register_writes() const {
    std::vector<RegisterWrite> writes;
    RegisterLatch latch;
    for (const BusEvent& event : bus_)
        if (const auto write = latch.take(event)) writes.push_back(*write);
    return writes;
}

std::span<const std::uint8_t, font_bytes> HeadlessPc::system_font() {
    return std::span<const std::uint8_t, font_bytes>(vga_font_866);
}

void HeadlessPc::print_text(const char* text) {
    const std::string_view shown = dos_text(text);
    printed_.append(shown);
    if (text_output_ != nullptr) {
        std::fwrite(shown.data(), 1, shown.size(), text_output_);
        std::fflush(text_output_);
    }
}

void HeadlessPc::exit_program(std::uint8_t status) { exit_status_ = status; }

}  // namespace vz
