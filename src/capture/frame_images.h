// Chosen frames as PNG files in a folder: every frame, every K-th one (1,
// K+1, 2K+1, ...) and any frames named one by one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture/frame_sink.h"
#include "capture/scale.h"
#include "capture/work_queue.h"

namespace vz::capture {

struct FrameChoice {
    std::uint32_t every = 0;          // 0: not by interval
    std::set<std::uint32_t> numbers;  // frames named one by one
    // With neither an interval nor names, every frame.
    bool wants(std::uint32_t number) const {
        if (every == 0 && numbers.empty()) return true;
        return (every != 0 && (number - 1) % every == 0) || numbers.contains(number);
    }
};

// The frames are encoded on worker threads, one per usable core, and written
// in frame order, each file under a temporary name renamed into place, so an
// interrupted capture leaves the frames up to some point and nothing half
// written. A held picture is encoded once: its repeats are the same bytes.
class FrameImages final : public FrameSink {
public:
    FrameImages(std::string folder, FrameChoice choice, Scale scale);
    ~FrameImages() override;
    // Checks that the folder exists (it is made if missing) and takes new
    // files; throws CaptureError if not.
    void open();
    // Whether the folder already holds frame files, from an earlier run.
    bool holds_frames() const;
    void frame(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    void repeat(std::uint32_t number, const Surface& screen, const Dac& dac) override;
    // Waits for every frame to be written; throws the first failure.
    void finish(std::uint32_t) override;

    struct Encoded;  // one picture's file, once made

private:
    struct File {
        std::uint32_t number;
        std::shared_ptr<const Encoded> png;
    };
    void write_ready();

    std::string folder_;
    FrameChoice choice_;
    Scale scale_;
    // The encoding of the picture on screen, while it is held.
    std::shared_ptr<Encoded> held_;
    std::mutex mutex_;
    std::deque<File> files_;  // in frame order, not yet written
    bool writing_ = false;    // a thread is writing the files at the front
    bool closing_ = false;    // no more files are written
    // Last, so it stops (its threads still use the rest) before the rest goes.
    std::unique_ptr<WorkQueue> workers_;
};

}  // namespace vz::capture
