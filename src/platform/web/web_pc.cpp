// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_pc.h"

#include "platform/system_font_data.h"

namespace vz::web {

void HeldKeys::arrive(std::uint8_t code) {
    // An auto-repeat of the byte last in line adds nothing.
    const std::uint8_t last = count_ > 0 ? waiting_[count_ - 1] : current_;
    if (code == last && (count_ > 0 || unread_press_)) return;
    if (!unread_press_ && count_ == 0) {
        current_ = code;
        unread_press_ = is_press(code);
        return;
    }
    // Full, the newest byte takes the last place: the press first in line
    // stays, and the line ends with what the keyboard sent last.
    if (count_ == capacity) --count_;
    waiting_[count_++] = code;
}

std::uint8_t HeldKeys::read() {
    const std::uint8_t code = current_;
    unread_press_ = false;
    advance();
    return code;
}

void HeldKeys::advance() {
    while (count_ > 0) {
        current_ = waiting_[0];
        for (int i = 1; i < count_; ++i) waiting_[i - 1] = waiting_[i];
        --count_;
        if (is_press(current_)) {
            unread_press_ = true;
            return;
        }
        // A release followed by more is passed over; the last one stays.
    }
}

WebPc::WebPc(Pace pace) : pace_(std::move(pace)) {
    // A whole show makes 502 register writes; the page drains them every frame.
    writes_.reserve(1024);
    printed_.reserve(64);
}

void WebPc::restart(std::uint32_t first) {
    ring_.clear();
    retrace_ = true;
    frame_ = first - 1;
    keys_ = HeldKeys{};
    latch_ = RegisterLatch{};
    mode_ = 0x03;
    screen_.fill(0);
    dac_.fill(0);
    writes_.clear();
    printed_.clear();
    exit_status_.reset();
}

bool WebPc::retrace_active() {
    // As on the headless PC, the beam leaves or enters the retrace at every
    // poll: each off-to-on change is one frame.
    retrace_ = !retrace_;
    if (retrace_) {
        if (pace_) pace_(frame_ + 1);
        ++frame_;
        ring_.push(frame_, screen_, dac_);
    }
    return retrace_;
}

void WebPc::load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) {
    load_dac_entries(dac_, start_index, count, components);
}

void WebPc::fm_data(std::uint8_t value) {
    if (const auto write = latch_.take({BusOp::data, value}))
        writes_.push_back({frame_, write->first, write->second});
}

std::vector<StampedWrite> WebPc::take_writes() {
    std::vector<StampedWrite> taken;
    taken.swap(writes_);
    writes_.reserve(1024);
    return taken;
}

std::span<const std::uint8_t, font_bytes> WebPc::system_font() {
    return std::span<const std::uint8_t, font_bytes>(vga_font_866);
}

void WebPc::print_text(const char* text) { printed_.append(dos_text(text)); }

}  // namespace vz::web
