// SPDX-License-Identifier: GPL-3.0-or-later
// Shows parked along the whole show, so that a seek anywhere plays at most a
// stretch of it unseen instead of everything from frame 1: one ParkedShow at
// each of checkpoints(), made on a thread of its own once start() is called,
// and made again once a seek has taken it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/platform.h"
#include "seek/parked_show.h"

namespace vz::seek {

class ShowParking {
public:
    // A show waits every checkpoint_every frames from frame 1 on (frame 1
    // itself needs none): at most that many frames to play unseen.
    static constexpr std::uint32_t checkpoint_every = 465;
    static constexpr std::size_t checkpoint_count = 11;  // 466 to 5116
    static constexpr std::uint32_t checkpoint(std::size_t k) {
        return 1 + std::uint32_t(k + 1) * checkpoint_every;
    }

    ShowParking() = default;
    // Stops, as stop().
    ~ShowParking();
    ShowParking(const ShowParking&) = delete;
    ShowParking& operator=(const ShowParking&) = delete;

    // Starts making the parked shows, on `font` (the live machine's); once
    // only, and not after stop().
    void start(std::span<const std::uint8_t, font_bytes> font);
    bool started() const;
    // The parked show nearest before or at `frame`, ready to play_on; none
    // if no show waits there yet. Its checkpoint is made again.
    std::unique_ptr<ParkedShow> claim(std::uint32_t frame);
    // Stops making shows (a show on its way is dropped) and frees the parked
    // ones; later claims find none.
    void stop();

    // Waits until a show waits at every checkpoint (for tests and
    // measurements); returns at once if never started or stopped.
    void wait_until_parked();
    // The shows waiting now and the memory they hold.
    std::size_t parked() const;
    std::size_t parked_bytes() const;

private:
    void make_shows();
    void make_each(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<std::unique_ptr<ParkedShow>, checkpoint_count> shows_;
    std::span<const std::uint8_t, font_bytes> font_{static_cast<const std::uint8_t*>(nullptr),
                                                    font_bytes};
    std::atomic<bool> stop_{false};
    bool started_ = false;
    bool stopped_ = false;
    bool working_ = false;  // the worker makes shows or waits to
    std::thread worker_;
};

}  // namespace vz::seek
