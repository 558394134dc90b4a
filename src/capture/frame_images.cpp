// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "capture/capture_error.h"
#include "files/output_file.h"
#include "files/shown_name.h"

namespace vz::capture {

struct FrameImages::Encoded {
    std::vector<std::uint8_t> bytes;
    bool done = false;  // under the sink's mutex
};

struct FrameImages::File {
    std::uint32_t number = 0;
    std::shared_ptr<Encoded> png;
    std::optional<files::OutputTarget> target;  // resolved ahead, off the writing thread
};

namespace {

// The waiting jobs each hold a frame (65 kB): a few per worker keep them all
// busy without holding much. The files encoded and not yet written are held
// to a few per worker too.
constexpr std::size_t jobs_per_worker = 4;
constexpr std::size_t files_per_worker = 8;

}  // namespace

FrameImages::FrameImages(std::string folder, FrameChoice choice, Scale scale, int workers)
    : folder_(std::move(folder)),
      choice_(std::move(choice)),
      scale_(scale),
      workers_count_(workers > 0 ? workers : usable_cores()) {}

FrameImages::~FrameImages() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    workers_.reset();
    close_replaced();
}

void FrameImages::open() {
    const auto fail = [this](const std::string& cause) {
        throw CaptureError("cannot write into " + files::shown_name(folder_) + ": " + cause);
    };
    if (folder_.empty()) fail("no folder name");
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) fail(std::strerror(errno));
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0) fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) fail("not a folder");
    // A file made and removed again: the only sure test that frames can be
    // written there (access() answers for the real user, and root passes it).
    std::string probe = folder_ + "/.frames.vozizora-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) fail(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    const auto workers = std::size_t(workers_count_);
    files_limit_ = files_per_worker * workers;
    workers_ = std::make_unique<WorkQueue>(workers_count_, jobs_per_worker * workers, "vz-png");
}

bool FrameImages::holds_frames() const {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name.ends_with(".png")) return true;
    }
    return false;
}

// Writes the files at the front whose pictures are encoded, in order, on
// whichever worker finds them ready; one at a time.
void FrameImages::write_ready() {
    std::unique_lock lock(mutex_);
    if (writing_) return;  // that thread also takes what became ready meanwhile
    writing_ = true;
    // After a failure nothing more is written: the frames stop at the first
    // that could not be.
    while (!closing_ && !failed_ && !files_.empty() && files_.front()->png->done) {
        const std::shared_ptr<File> file = files_.front();
        files_.pop_front();
        if (poster_waiting_ && files_.size() <= files_limit_ / 2) room_.notify_all();
        lock.unlock();
        int replaced = -1;
        try {
            files::OutputFile out;
            const files::OutputTarget target =
                file->target ? *file->target
                             : files::resolve_output(folder_ + "/" + png_frame_name(file->number));
            out.open(target);
            const std::vector<std::uint8_t>& bytes = file->png->bytes;
            errno = 0;
            if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
                out.fail(errno);
            // The file of an earlier run that this one replaces: held open
            // across the rename, its blocks are freed when a worker closes it,
            // not inside the rename on this one thread.
            if (target.exists && S_ISREG(target.mode))
                replaced = fcntl(target.file_handle(), F_DUPFD_CLOEXEC, 3);
            out.finish();
        } catch (...) {
            if (replaced >= 0) ::close(replaced);
            lock.lock();
            writing_ = false;
            failed_ = true;
            room_.notify_all();
            throw;
        }
        lock.lock();
        if (replaced >= 0) replaced_.push_back(replaced);
    }
    writing_ = false;
}

// Closes the files replaced so far (see write_ready()).
void FrameImages::close_replaced() {
    std::vector<int> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced.swap(replaced_);
    }
    for (const int fd : replaced) ::close(fd);
}

// On a worker.
void FrameImages::encode(File& file, const std::pair<Surface, Dac>& picture) {
    std::unique_ptr<image::PngScratch> scratch;
    {
        std::lock_guard lock(mutex_);
        if (failed_) return;
        if (!scratch_.empty()) {
            scratch = std::move(scratch_.back());
            scratch_.pop_back();
        }
    }
    try {
        if (!scratch) scratch = std::make_unique<image::PngScratch>();
        std::vector<std::uint8_t> bytes =
            image::encode_png_frame(picture.first, picture.second, scale_, *scratch);
        files::OutputTarget target =
            files::resolve_output(folder_ + "/" + png_frame_name(file.number));
        std::lock_guard lock(mutex_);
        Encoded& png = *file.png;
        png.bytes = std::move(bytes);
        png.done = true;
        file.target = std::move(target);
        scratch_.push_back(std::move(scratch));
    } catch (...) {
        std::lock_guard lock(mutex_);
        failed_ = true;
        room_.notify_all();
        throw;
    }
    close_replaced();
    write_ready();
}

// Queues the file; true when it is ready at the front with no thread to write it.
bool FrameImages::add(const std::shared_ptr<File>& file) {
    if (!workers_)
        throw CaptureError("cannot write into " + files::shown_name(folder_) + ": not opened");
    std::unique_lock lock(mutex_);
    if (files_.size() >= files_limit_) {
        // Woken once half of them are written, not for each.
        poster_waiting_ = true;
        room_.wait(lock, [this] { return files_.size() <= files_limit_ / 2 || failed_; });
        poster_waiting_ = false;
    }
    files_.push_back(file);
    return !writing_ && files_.front()->png->done;
}

void FrameImages::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    held_.reset();
    if (!choice_.wants(number)) return;
    held_ = std::make_shared<Encoded>();
    auto file = std::make_shared<File>();
    file->number = number;
    file->png = held_;
    (void)add(file);
    // The job's own copy of the frame: the caller's is reused at once.
    auto picture = std::make_shared<const std::pair<Surface, Dac>>(screen, dac);
    workers_->post([this, file, picture] { encode(*file, *picture); });
}

void FrameImages::repeat(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (!held_) {
        frame(number, screen, dac);
        return;
    }
    if (!choice_.wants(number)) return;
    auto file = std::make_shared<File>();
    file->number = number;
    file->png = held_;
    if (add(file)) workers_->post([this] { write_ready(); });
}

void FrameImages::finish(std::uint32_t) {
    if (!workers_) return;
    workers_->wait();
    write_ready();
    close_replaced();
    std::lock_guard lock(mutex_);
    if (!files_.empty())
        throw CaptureError("cannot write into " + files::shown_name(folder_) +
                           ": frames left unwritten");
}

}  // namespace vz::capture
