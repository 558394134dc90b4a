// SPDX-License-Identifier: GPL-3.0-or-later
// Chosen frames as PNG files in a folder: every frame, every K-th one (1,
// K+1, 2K+1, ...) and any frames named one by one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "capture/frame_sink.h"
#include "capture/png_file.h"
#include "capture/scale.h"
#include "capture/work_queue.h"
#include "image/png_frame.h"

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
// in frame order, each under a hidden temporary name renamed into place, so
// an interrupted capture leaves the frames up to some point and nothing half
// written. One thread at a time writes: files made side by side in one
// folder only wait on the folder's lock, and more slowly than one after
// another. A held picture is encoded once: its repeats are the same bytes.
class FrameImages final : public FrameSink {
public:
    // `workers` encoders, or one per core this process may use (0).
    FrameImages(std::string folder, FrameChoice choice, Scale scale, int workers = 0);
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
    struct File;     // one frame's file on its way

private:
    bool add(const std::shared_ptr<File>& file);
    void encode(File& file, const std::pair<Surface, Dac>& picture);
    void write_ready();
    void close_replaced();

    std::string folder_;
    FrameChoice choice_;
    Scale scale_;
    int workers_count_ = 0;
    // The encoding of the picture on screen, while it is held.
    std::shared_ptr<Encoded> held_;
    std::mutex mutex_;
    std::condition_variable room_;             // a file written, or a failure
    std::deque<std::shared_ptr<File>> files_;  // in frame order, not yet written
    bool writing_ = false;                     // a thread is writing the files at the front
    bool failed_ = false;
    bool poster_waiting_ = false;
    std::vector<int> replaced_;  // descriptors of replaced files, to close
    std::vector<std::unique_ptr<image::PngScratch>> scratch_;  // the workers' when idle
    std::size_t files_limit_ = 0;                              // files on their way at most
    bool closing_ = false;                                     // no more files are written
    // Last, so it stops (its threads still use the rest) before the rest goes.
    std::unique_ptr<WorkQueue> workers_;
};

}  // namespace vz::capture
