// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/parked_show.h"

#include "driver/demo.h"
#include "platform/pc_rules.h"
#include "seek/fast_forward.h"

namespace vz::seek {

void ParkedMachine::hand_to(Platform& live, std::uint32_t target) {
    live_ = &live;
    target_ = target;
    // What the show did to the display while parked, now done to the live
    // machine: its mode switch (which clears the screen), then its picture.
    if (mode_ >= 0) live.set_video_mode(std::uint8_t(mode_));
    live.screen() = own_screen_;
}

void ParkedMachine::set_video_mode(std::uint8_t mode) {
    if (live_ != nullptr)
        live_->set_video_mode(mode);
    else
        mode_ = mode;
}

void ParkedMachine::load_dac(std::uint8_t start_index, int count, const std::uint8_t* components) {
    if (handed_over_) return live_->load_dac(start_index, count, components);
    load_dac_entries(dac_, start_index, count, components);
    for (int i = 0; i < count; ++i) loaded_[(start_index + i) % 256] = true;
}

bool ParkedMachine::retrace_active() {
    if (handed_over_) return live_->retrace_active();
    // As FastForward: every poll flips the beam, each off-to-on flip a frame,
    // until the show waits for frame target_ to begin.
    while (!retrace_ && frames_ + 1 >= target_) {
        if (live_ != nullptr) {
            handed_over_ = true;
            hand_over_palette(*live_, dac_, loaded_);
            return live_->retrace_active();
        }
        // Parked: resumed with a live machine, or to wait a frame further on.
        fiber_.suspend();
    }
    retrace_ = !retrace_;
    if (retrace_) {
        ++frames_;
        if (live_ == nullptr && stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
            stopped_ = true;
            fiber_.suspend();  // never resumed: the show is dropped
        }
    }
    return retrace_;
}

ParkedShow::ParkedShow(std::span<const std::uint8_t, font_bytes> font, std::uint32_t frame,
                       const std::atomic<bool>* stop)
    : fiber_([this] { demo_main(*show_); }),
      machine_(font, frame, fiber_, stop),
      show_(new Show{machine_}) {}

bool ParkedShow::park() {
    fiber_.resume();
    // During the melt the screen is the show's drawing target: its address
    // would still be the parked screen's after the hand-over.
    while (!machine_.stopped() && !fiber_.done() &&
           show_->raster.draw_target == &machine_.own_screen()) {
        machine_.wait_one_more();
        fiber_.resume();
    }
    return !machine_.stopped() && !fiber_.done();
}

void ParkedShow::play_on(Platform& live, std::uint32_t target) {
    machine_.hand_to(live, target);
    fiber_.resume();
}

std::size_t ParkedShow::bytes() const {
    return sizeof(*this) + sizeof(Show) + fiber_.stack_touched();
}

}  // namespace vz::seek
