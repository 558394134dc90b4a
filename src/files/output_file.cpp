// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/descriptor.h"
#include "files/file_error.h"
#include "files/shown_name.h"

namespace vz::files {

namespace {

constexpr std::string_view temporary_mark = ".vozizora-";
constexpr int random_letters = 6;

std::string cannot(const char* doing, const std::string& name, const std::string& cause) {
    return std::string("cannot ") + doing + " " + shown_output(name) + ": " + cause;
}

// ".NAME.vozizora-XXXXXX", the name cut (at a character's start) where the
// whole would be longer than the folder's file system allows: any name it
// accepts can be written.
std::string temporary_for(int folder, const std::string& base) {
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    const std::size_t limit = longest > 0 ? std::size_t(longest) : 255;
    const std::size_t room = limit - 1 - temporary_mark.size() - random_letters;
    std::size_t cut = std::min(base.size(), room);
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    // Appended piece by piece: GCC 12 at -O3 misreads `"." + std::string&&`
    // as an overlapping copy (-Wrestrict).
    std::string name;
    name.reserve(1 + cut + temporary_mark.size() + random_letters);
    name += '.';
    name.append(base, 0, cut);
    name += temporary_mark;
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[random_letters] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Too early in boot for the pool: the clock and the process will do,
        // since O_EXCL decides anyway.
        const auto seed = std::uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(clock());
        for (int i = 0; i < random_letters; ++i)
            random[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    for (const unsigned char r : random) name += letters[r % (sizeof letters - 1)];
    return name;
}

// A new hidden file in `folder`, only this user's, never through a link or
// over anything already there.
Descriptor create_temporary(int folder, const std::string& base, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_for(folder, base);
        Descriptor fd(openat(folder, name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return Descriptor();
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

}  // namespace

void OutputFile::open(const std::string& name) { open(resolve_output(name)); }

void OutputFile::fail(int cause) const {
    throw FileError(cannot("write", target_.name, std::strerror(cause != 0 ? cause : EIO)));
}

void OutputFile::open(const OutputTarget& target) {
    target_ = target;
    if (target.standard_output()) {
        file_ = stdout;
        return;
    }
    int fd = -1;
    switch (target.kind) {
        case TargetKind::descriptor:
            fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
            break;
        case TargetKind::stream:
            // The node the name led to, opened again for writing through its
            // own descriptor, so a node swapped meanwhile is never written. No
            // O_CREAT or O_TRUNC: it is written as it is. A FIFO waits here
            // for its reader.
            fd = ::open(("/proc/self/fd/" + std::to_string(target.file_handle())).c_str(),
                        O_WRONLY | O_NOCTTY | O_CLOEXEC);
            break;
        case TargetKind::regular:
            open_temporary();
            return;
    }
    if (fd < 0) fail(errno);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int cause = errno;
        ::close(fd);
        fail(cause);
    }
}

void OutputFile::open_temporary() {
    const int folder = target_.folder_handle();
    Descriptor fd = create_temporary(folder, target_.base, temporary_);
    if (!fd) {
        const int cause = errno;
        temporary_.clear();
        throw FileError(cannot("create", target_.name, std::strerror(cause)));
    }
    // The finished file gets the owner, group and rights of the one it
    // replaces (the owner and group where this user may give them), or the
    // usual rights of a new file.
    if (target_.exists) {
        if ((target_.owner != geteuid() || target_.group != getegid()) &&
            fchown(fd.get(), target_.owner, target_.group) != 0)
            if (fchown(fd.get(), uid_t(-1), target_.group) != 0) {
                // Only the group this user may give: the owner stays this user.
            }
        fchmod(fd.get(), target_.mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
    } else {
        fchmod(fd.get(), new_file_mode());
    }
    file_ = fdopen(fd.get(), "wb");
    if (file_ == nullptr) {
        const int cause = errno;
        fd.reset();
        remove_temporary();
        fail(cause);
    }
    (void)fd.release();
}

void OutputFile::remove_temporary() {
    if (!temporary_.empty()) unlinkat(target_.folder_handle(), temporary_.c_str(), 0);
    temporary_.clear();
}

void OutputFile::finish() {
    int cause = 0;
    bool ok = true;
    if (file_ != nullptr) {
        errno = 0;
        ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        if (!ok) cause = errno;
        if (file_ != stdout) {
            const bool closed = std::fclose(file_) == 0;
            if (ok && !closed) cause = errno;
            ok = ok && closed;
        }
        file_ = nullptr;
    }
    const int folder = target_.folder_handle();
    if (ok && !temporary_.empty() &&
        renameat(folder, temporary_.c_str(), folder, target_.base.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        remove_temporary();
        fail(cause);
    }
    temporary_.clear();
    finished_ = true;
}

OutputFile::~OutputFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!finished_) remove_temporary();
}

void write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    OutputFile file;
    file.open(name);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) file.fail(errno);
    file.finish();
}

void write_file(const std::string& name, std::string_view bytes) {
    write_file(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string write_new_file(const std::string& folder_name,
                           const std::function<std::string(int)>& name_for, int tries,
                           std::span<const std::uint8_t> bytes) {
    const std::string shown_folder = folder_name.empty() ? "." : folder_name;
    const auto fail = [&](const std::string& cause) -> std::string {
        throw FileError("cannot write into " + shown_name(shown_folder) + ": " + cause);
    };
    const Descriptor folder(::open(shown_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(std::strerror(errno));
    std::string temporary;
    Descriptor fd = create_temporary(folder.get(), name_for(1), temporary);
    if (!fd) return fail(std::strerror(errno));
    const auto removed = [&](int cause) {
        unlinkat(folder.get(), temporary.c_str(), 0);
        return std::string(std::strerror(cause));
    };
    fchmod(fd.get(), new_file_mode());
    errno = 0;
    if (!write_all(fd.get(), bytes.data(), bytes.size())) return fail(removed(errno ? errno : EIO));
    const int closed = ::close(fd.release());
    if (closed != 0) return fail(removed(errno));
    const std::string prefix = folder_name.empty() ? "" : folder_name + "/";
    std::string name;
    for (int copy = 1; copy <= tries; ++copy) {
        name = name_for(copy);
        // Renamed without replacing; where the file system cannot, linked
        // (which never replaces either) and the temporary name removed.
        int moved = renameat2(folder.get(), temporary.c_str(), folder.get(), name.c_str(),
                              RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = linkat(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0);
            if (moved == 0) unlinkat(folder.get(), temporary.c_str(), 0);
        }
        if (moved == 0) return prefix + name;
        if (errno != EEXIST) return fail(removed(errno));
    }
    removed(EEXIST);
    throw FileError(cannot("write", prefix + name, "every name up to it is taken"));
}

}  // namespace vz::files
