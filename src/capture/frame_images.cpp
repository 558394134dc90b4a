#include "capture/frame_images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "capture/capture_error.h"
#include "capture/png_frame.h"

namespace vz::capture {

struct FrameImages::Encoded {
    std::vector<std::uint8_t> bytes;
    bool done = false;  // under the sink's mutex
};

namespace {

// The waiting jobs each hold a frame (65 kB): a few per worker keep them all
// busy without holding much.
constexpr std::size_t jobs_per_worker = 4;

}  // namespace

FrameImages::FrameImages(std::string folder, FrameChoice choice, Scale scale)
    : folder_(std::move(folder)), choice_(std::move(choice)), scale_(scale) {}

FrameImages::~FrameImages() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    workers_.reset();
}

void FrameImages::open() {
    const auto fail = [this](const std::string& cause) {
        throw CaptureError("cannot write into " + (folder_.empty() ? std::string("''") : folder_) + ": " + cause);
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
    const int cores = usable_cores();
    workers_ = std::make_unique<WorkQueue>(cores, jobs_per_worker * std::size_t(cores));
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
// whichever thread finds them ready; one thread at a time.
void FrameImages::write_ready() {
    std::unique_lock lock(mutex_);
    if (writing_) return;  // that thread also takes what became ready meanwhile
    writing_ = true;
    while (!closing_ && !files_.empty() && files_.front().png->done) {
        const File file = files_.front();
        files_.pop_front();
        lock.unlock();
        try {
            write_file_bytes(folder_ + "/" + png_frame_name(file.number), file.png->bytes);
        } catch (...) {
            lock.lock();
            writing_ = false;
            throw;
        }
        lock.lock();
    }
    writing_ = false;
}

void FrameImages::frame(std::uint32_t number, const Surface& screen, const Dac& dac) {
    held_.reset();
    if (!choice_.wants(number)) return;
    if (!workers_) throw CaptureError("cannot write into " + folder_ + ": not opened");
    auto png = std::make_shared<Encoded>();
    {
        std::lock_guard lock(mutex_);
        files_.push_back({number, png});
    }
    held_ = png;
    // The job's own copy of the frame: the caller's is reused at once.
    auto picture = std::make_shared<const std::pair<Surface, Dac>>(screen, dac);
    workers_->post([this, png, picture, scale = scale_] {
        std::vector<std::uint8_t> bytes = encode_png_frame(picture->first, picture->second, scale);
        {
            std::lock_guard lock(mutex_);
            png->bytes = std::move(bytes);
            png->done = true;
        }
        write_ready();
    });
}

void FrameImages::repeat(std::uint32_t number, const Surface& screen, const Dac& dac) {
    if (!held_) {
        frame(number, screen, dac);
        return;
    }
    if (!choice_.wants(number)) return;
    {
        std::lock_guard lock(mutex_);
        files_.push_back({number, held_});
    }
    // Its bytes may be ready with no job left to write it.
    write_ready();
}

void FrameImages::finish(std::uint32_t) {
    if (!workers_) return;
    workers_->wait();
    write_ready();
    std::lock_guard lock(mutex_);
    if (!files_.empty()) throw CaptureError("cannot write into " + folder_ + ": frames left unwritten");
}

}  // namespace vz::capture
