// SPDX-License-Identifier: GPL-3.0-or-later
#include "seek/show_parking.h"

#include <utility>

namespace vz::seek {

// A single worker thread keeps one slot per checkpoint filled: it picks the first empty slot,
// makes that show with the mutex released, then stores it. claim() moves a show out, and the
// emptied slot is what makes the worker build that one again. Slots and flags are shared under
// mutex_, and changed_ wakes both the worker and wait_until_parked(). Stopping is final: the
// worker ends first, then the slots are emptied.
ShowParking::~ShowParking() { stop(); }

void ShowParking::start(std::span<const std::uint8_t, font_bytes> font) {
    std::lock_guard lock(mutex_);
    if (stopped_ || started_) return;
    started_ = working_ = true;
    font_ = font;
    worker_ = std::thread([this] { make_shows(); });
}

bool ShowParking::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void ShowParking::make_shows() {
    std::unique_lock lock(mutex_);
    try {
        make_each(lock);
    } catch (...) {
        // Out of memory, say: the seeks play from frame 1 as they would without.
        if (!lock.owns_lock()) lock.lock();
    }
    // Reached after an exception too, or wait_until_parked() would wait on slots that nobody
    // fills.
    working_ = false;
    changed_.notify_all();
}

void ShowParking::make_each(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (stop_) return;
        // The earliest checkpoint without a show: the nearer ones take least
        // to make, and serve every seek after them until the later ones are made.
        std::size_t k = 0;
        while (k < checkpoint_count && shows_[k]) ++k;
        if (k == checkpoint_count) {
            changed_.wait(lock);
            continue;
        }
        // Unlocked so that claims need not wait for the making. Slot k is still empty afterwards,
        // since only this thread fills slots.
        lock.unlock();
        auto show = std::make_unique<ParkedShow>(font_, checkpoint(k), &stop_);
        const bool parked = show->park();
        lock.lock();
        if (!parked) return;  // stopped
        shows_[k] = std::move(show);
        changed_.notify_all();
    }
}

std::unique_ptr<ParkedShow> ShowParking::claim(std::uint32_t frame) {
    std::unique_ptr<ParkedShow> show;
    {
        std::lock_guard lock(mutex_);
        // Checkpoints rise with k, so the first match from the back is the nearest: frame 1000
        // takes 931, or 466 if 931 is not there, and frame 465 gets none.
        for (std::size_t k = checkpoint_count; k-- > 0;) {
            if (shows_[k] && shows_[k]->frame() <= frame) {
                show = std::move(shows_[k]);
                break;
            }
        }
    }
    if (show) changed_.notify_all();
    return show;
}

void ShowParking::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stop_ = true;
    }
    changed_.notify_all();
    // Joined without holding the mutex, which the worker needs in order to finish.
    if (worker_.joinable()) worker_.join();
    // Outlives the locked block below, so the shows are destroyed after the mutex is released.
    std::array<std::unique_ptr<ParkedShow>, checkpoint_count> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(shows_);
    }
}

void ShowParking::wait_until_parked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        if (!working_) return true;
        for (const auto& show : shows_)
            if (!show) return false;
        return true;
    });
}

std::size_t ShowParking::parked() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& show : shows_) count += show ? 1 : 0;
    return count;
}

std::size_t ShowParking::parked_bytes() const {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const auto& show : shows_)
        if (show) bytes += show->bytes();
    return bytes;
}

}  // namespace vz::seek
