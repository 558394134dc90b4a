// SPDX-License-Identifier: GPL-3.0-or-later
// The VGA's frame timing in mode 13h (vga.h), worked out from elapsed time, with
// the vertical retrace on the first two lines of each frame (about 64 us).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/sdl/frame_clock.h"
#include "platform/vga.h"

namespace vz {

inline constexpr std::int64_t retrace_lines = 2;

struct BeamPosition {
    std::int64_t frame = 0;  // frames begun since the mode switch, less one
    bool in_retrace = false;
    bool operator==(const BeamPosition&) const = default;
};

// Where the beam is `elapsed` after the mode switch; frame 0 begins at once.
BeamPosition beam_position(Nanos elapsed);
// When frame `frame` begins, after the mode switch: the first moment whose beam
// position is that frame's.
Nanos frame_start(std::int64_t frame);

// Turns polls at arbitrary moments into the retrace status a program sees. It
// samples the beam, with one difference: when a retrace began and ended between
// two polls of which the earlier saw no retrace, the later poll still reports it.
// A late wake-up then costs the show a little time, never a whole frame.
//
// Paused, the beam stands still wherever it was, so the show waits inside its
// frame; resumed, it goes on from there: the paused time is cut out, with no
// catch-up and no drift. A step runs the beam until the next retrace has been
// reported and pauses it there, so the show draws exactly one more frame.
class VgaTimeline {
public:
    struct Poll {
        bool active = false;  // the status bit
        bool began = false;   // the first report of this frame's retrace
    };

    explicit VgaTimeline(Nanos now = Nanos{0}) { restart(now); }

    // A mode switch: a frame begins now, in its retrace.
    void restart(Nanos now);
    // A seek: the beam starts again now, and the first poll reports the frame
    // beginning now as frame `frame` of the show; `held`, the beam stops there
    // (as at the end of a step).
    void restart_at(Nanos now, std::int64_t frame, bool held);
    Poll poll(Nanos now);
    // The start of the first retrace after `now`, in real time; while paused
    // there is none, and this is `now` plus one frame.
    Nanos next_retrace(Nanos now) const;
    // The beam frame of the last retrace reported, since the last restart.
    std::int64_t frames_reported() const { return reported_frame_; }
    // Retraces reported since the last restart: the frames the show has seen.
    std::int64_t retraces_reported() const { return retraces_; }

    void pause(Nanos now);
    void resume(Nanos now);
    void step(Nanos now);
    bool paused() const { return paused_; }
    // Paused, or stepping towards the next pause.
    bool held() const { return paused_ || stepping_; }

private:
    Nanos elapsed(Nanos now) const { return paused_ ? frozen_ : now - start_; }

    Nanos start_{};  // the real time at which the beam would have started, pauses cut out
    Nanos frozen_{};
    bool paused_ = false;
    bool stepping_ = false;
    std::int64_t retraces_ = 0;
    std::int64_t last_poll_frame_ = 0;
    bool last_active_ = true;
    std::int64_t reported_frame_ = 0;
};

}  // namespace vz
