// SPDX-License-Identifier: GPL-3.0-or-later
// Captures beside the show. The headless PC's observer copies each frame, and
// the register writes made since the one before, into a bounded queue; a
// capture thread feeds them to the sinks. When a sink takes the sound, the
// drone is laid on the frame clock, on more than two cores by a sound thread
// that walks the same queue ahead of the capture thread, so the FM chip's
// rendering overlaps the sinks' work on the pictures.
// The show waits only when the queue is full, so the sinks' work overlaps it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/drone_track.h"
#include "capture/frame_sink.h"
#include "platform/headless.h"
#include "platform/pc_rules.h"

namespace vz::capture {

// Thrown out of the show at the start of a frame once the capture is told to
// stop (an interruption): it leaves the show as Esc would, but skips the
// shutdown, and only the one who gave the stop signal catches it.
struct CaptureStopped {};

class Pipeline {
public:
    // Called on the capture thread after each frame's sinks, with the frame number.
    using Progress = std::function<void(std::uint32_t frame)>;
    // Asked at every frame, on both threads: true ends the capture.
    using Stop = std::function<bool()>;

    // Where the drone is rendered when a sink takes the sound. On a thread of
    // its own it overlaps the sinks' work on the pictures, which pays where
    // the encoders leave cores idle; on two cores or fewer it would only take
    // turns with them, so the capture thread renders it between frames.
    // Measured on the whole show: on 15 cores the sound thread (and the
    // condition variable that hands its frames over) takes the mkv capture to
    // 0.78 of the time without it, the mp4 to about the same time, as x264
    // fills the cores; on two cores it takes the mkv to 1.15. The memory is
    // the same either way.
    enum class SoundThread { by_cores, own, capture };

    Pipeline(HeadlessPc& pc, std::vector<std::unique_ptr<FrameSink>> sinks, Progress progress = {},
             Stop stop = {}, SoundThread sound_thread = SoundThread::by_cores);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // After the show: hands over the writes made after the last frame, waits for
    // the capture thread and finishes every sink. Each output stands on its
    // own: a sink that fails is dropped at once (its output is not put in
    // place) and the others go on. Returns one message per failed sink.
    std::vector<std::string> finish();
    // After CaptureStopped: ends the capture thread and drops every sink
    // unfinished, so none of their outputs is put in place.
    void abandon();

private:
    static constexpr std::size_t slots = 32;  // 2 MB of frames
    static constexpr std::size_t batch = 16;
    struct Slot {
        std::uint32_t number = 0;  // 0: the end of the show
        alignas(64) Surface screen{};
        Dac dac{};
        std::vector<RegisterWrite> writes;  // made before this frame began, since the last one
        // Frames after this one that show the same picture and come with no
        // register writes: a held picture takes one slot.
        std::uint32_t repeats = 0;
        // The drone of each of its frames (1 + repeats), one after another:
        // frame k's sound ends at sound_ends[k]. Filled by the sound thread, or
        // by the capture thread just before it takes the slot.
        std::vector<float> sound;
        std::vector<std::size_t> sound_ends;
    };

    void on_frame(std::uint32_t number, const Surface& screen, const Dac& dac);
    void take_writes(std::vector<RegisterWrite>& into);
    bool repeats_last(const Surface& screen, const Dac& dac) const;
    void push(std::uint32_t number, const Surface* screen, const Dac* dac);
    void run();
    bool ready(std::size_t next) const;
    void consume(Slot& slot);
    void render_sound();
    void render(Slot& slot);
    // Runs one sink's step; a failure drops the sink and keeps its message.
    template <typename Step>
    void feed(std::unique_ptr<FrameSink>& sink, Step step);
    bool ended() const;

    HeadlessPc& pc_;
    std::vector<std::unique_ptr<FrameSink>> sinks_;
    Progress progress_;
    Stop stop_;
    DroneTrack drone_;               // the sound thread's
    std::uint32_t sound_frame_ = 0;  // the sound thread's: the frame the drone is rendered through
    bool audible_ = false;           // some sink takes the sound
    std::uint32_t audible_through_ = 0;  // the last frame some sink takes the sound of
    bool sound_apart_ = false;           // and the sound thread renders it

    // The bus log is read on the show's thread only.
    std::size_t bus_seen_ = 0;
    RegisterLatch latch_;
    // The show's thread keeps the picture of the latest frame queued, to tell
    // a held picture.
    Surface last_screen_{};

    std::array<Slot, slots> ring_;
    std::mutex mutex_;
    std::condition_variable filled_;   // frames for the capture thread
    std::condition_variable freed_;    // room for the show
    std::condition_variable queued_;   // frames for the sound thread
    std::condition_variable sounded_;  // a frame's sound for the capture thread
    bool consumer_waiting_ = false;
    bool producer_waiting_ = false;
    bool renderer_waiting_ = false;
    bool consumer_waiting_for_sound_ = false;
    std::size_t head_ = 0;  // next slot to fill
    // Next slot to render the sound of; never behind tail_ when sound_apart_, so
    // a slot is free again once the capture thread is done with it.
    std::size_t rendered_ = 0;
    std::size_t tail_ = 0;  // next slot to consume
    std::uint32_t last_frame_ = 0;
    bool abandoned_ = false;             // under mutex_: the sinks are left alone
    std::vector<std::string> failures_;  // the capture thread's, read after it ends
    std::thread thread_;
    std::thread sound_thread_;  // when sound_apart_
};

}  // namespace vz::capture
