#include "platform/web/web_pc.h"

#include <cstring>

#include "platform/system_font_data.h"

namespace vz::web {

WebPc::WebPc(Pace pace) : pace_(std::move(pace)) {
    // A whole show makes 502 register writes; the page drains them every frame.
    writes_.reserve(1024);
    printed_.reserve(64);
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
    for (int i = 0; i < 3 * count; ++i)
        dac_[(3 * start_index + i) % dac_components] = components[i] & 0x3F;
}

void WebPc::fm_data(std::uint8_t value) { writes_.push_back({frame_, selected_, value}); }

std::vector<StampedWrite> WebPc::take_writes() {
    std::vector<StampedWrite> taken;
    taken.swap(writes_);
    writes_.reserve(1024);
    return taken;
}

std::span<const std::uint8_t, font_bytes> WebPc::system_font() {
    return std::span<const std::uint8_t, font_bytes>(vga_font_866);
}

void WebPc::print_text(const char* text) {
    const char* end = std::strchr(text, '$');
    printed_.append(text, end ? std::size_t(end - text) : std::strlen(text));
}

}  // namespace vz::web
