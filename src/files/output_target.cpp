// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "files/descriptor.h"
#include "files/file_error.h"
#include "files/shown_name.h"

namespace vz::files {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int max_links = 40;

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// /dev/fd and /proc/self/fd lead to /proc/PID/fd (or a thread's own folder):
// their entries are descriptors of this process, not files to create or rename.
bool own_descriptor_folder(const std::string& folder) {
    const std::string self = "/proc/" + std::to_string(getpid());
    if (folder == self + "/fd") return true;
    const std::string tasks = self + "/task/";
    return folder.starts_with(tasks) && folder.ends_with("/fd") &&
           folder.find('/', tasks.size()) == folder.size() - 3;
}

bool parse_descriptor(const std::string& text, int& fd) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, fd);
    return !text.empty() && ec == std::errc{} && ptr == end && fd >= 0;
}

// The descriptor a name stands for (/dev/stdout, /dev/fd/3, a link to one),
// if it stands for one: such a name is written through the descriptor this
// process holds, as the shell set it up, not reopened. Only this question is
// answered by reading links here; every file is opened by the kernel.
std::optional<int> descriptor_named(std::string path) {
    for (int link = 0; link <= max_links && !path.empty(); ++link) {
        const std::unique_ptr<char, decltype(&std::free)> real(
            realpath(folder_of(path).c_str(), nullptr), &std::free);
        if (!real) return std::nullopt;
        const std::string folder = real.get(), base = base_of(path);
        int fd = -1;
        if (own_descriptor_folder(folder) && parse_descriptor(base, fd)) return fd;
        const std::string full = (folder == "/" ? "" : folder) + "/" + base;
        struct stat info {};
        if (lstat(full.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
        std::string to(4096, '\0');
        const ssize_t length = readlink(full.c_str(), to.data(), to.size());
        if (length <= 0 || std::size_t(length) >= to.size()) return std::nullopt;
        to.resize(std::size_t(length));
        path = to.front() == '/' ? to : folder + "/" + to;
    }
    return std::nullopt;
}

void take_identity(OutputTarget& target, const struct stat& info) {
    target.exists = true;
    target.mode = info.st_mode;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    target.device = info.st_dev;
    target.inode = info.st_ino;
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What the kernel opened, as a path: the folder a regular file is replaced in
// is the one it was found in, wherever the links led.
std::optional<std::string> opened_path(int fd) {
    std::string to(4096, '\0');
    const ssize_t length = readlink(proc_path(fd).c_str(), to.data(), to.size());
    if (length <= 0 || std::size_t(length) >= to.size() || to.front() != '/') return std::nullopt;
    to.resize(std::size_t(length));
    return to;
}

class Resolver {
public:
    explicit Resolver(const std::string& name) : name_(name) { target_.name = name; }

    OutputTarget resolve() {
        if (name_.empty()) fail("no file name");
        if (name_ == "-") return descriptor(STDOUT_FILENO);
        if (const auto fd = descriptor_named(name_)) return descriptor(*fd);
        if (name_.back() == '/') fail(EISDIR);
        Descriptor folder = open_folder(AT_FDCWD, folder_of(name_));
        std::string base = base_of(name_);
        for (int link = 0; link <= max_links; ++link) {
            if (base == "." || base == "..") fail(EISDIR);
            Descriptor file(openat(folder.get(), base.c_str(), O_PATH | O_CLOEXEC));
            if (file) return existing(std::move(file));
            if (errno != ENOENT) fail(errno);
            struct stat info {};
            if (fstatat(folder.get(), base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) fail(errno);
                return created(std::move(folder), base);
            }
            if (!S_ISLNK(info.st_mode)) continue;  // it appeared meanwhile
            // A link to nothing yet: the file is made where it points, on the
            // same terms as the kernel follows links.
            check_may_follow(folder.get(), info);
            const std::string to = read_link(folder.get(), base);
            if (to.back() == '/') fail(EISDIR);
            folder = open_folder(folder.get(), folder_of(to));
            base = base_of(to);
        }
        fail(ELOOP);
    }

private:
    [[noreturn]] void fail(const std::string& cause) const {
        throw FileError("cannot write " + shown_name(name_) + ": " + cause);
    }
    [[noreturn]] void fail(int cause) const { fail(std::strerror(cause)); }

    OutputTarget descriptor(int fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) fail(errno);
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0) fail(errno);
        if ((flags & O_ACCMODE) == O_RDONLY) fail("it is open for reading only");
        target_.kind = TargetKind::descriptor;
        target_.descriptor = fd;
        take_identity(target_, info);
        return target_;
    }

    Descriptor open_folder(int at, const std::string& path) const {
        Descriptor folder(openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder) fail(errno);
        return folder;
    }

    std::string read_link(int folder, const std::string& base) const {
        std::string to(4096, '\0');
        const ssize_t length = readlinkat(folder, base.c_str(), to.data(), to.size());
        if (length < 0) fail(errno);
        if (length == 0 || std::size_t(length) >= to.size()) fail(ENAMETOOLONG);
        to.resize(std::size_t(length));
        return to;
    }

    // The kernel's rule for links in a sticky world-writable folder (the
    // system's temporary folder): followed only when they belong to the
    // follower or to the folder's owner.
    void check_may_follow(int folder, const struct stat& link) const {
        struct stat info {};
        if (fstat(folder, &info) != 0) fail(errno);
        const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
        if (shared && link.st_uid != geteuid() && link.st_uid != info.st_uid) fail(EACCES);
    }

    // The folder's identity and the checks that a file may be made and renamed
    // in it.
    void take_folder(Descriptor folder, const std::string& base) {
        struct stat info {};
        if (fstat(folder.get(), &info) != 0) fail(errno);
        target_.folder_device = info.st_dev;
        target_.folder_inode = info.st_ino;
        target_.base = base;
        if (faccessat(folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            fail("cannot create files in its folder: " + std::string(std::strerror(errno)));
        // In a sticky folder only the file's owner, the folder's and root may
        // replace a file.
        if (target_.exists && (info.st_mode & S_ISVTX) != 0 && geteuid() != 0 &&
            target_.owner != geteuid() && info.st_uid != geteuid())
            fail("it belongs to another user in a shared folder");
        if (const auto folder_path = opened_path(folder.get()))
            target_.path = (*folder_path == "/" ? "" : *folder_path) + "/" + base;
        auto handles = std::make_shared<TargetHandles>();
        handles->folder = std::move(folder);
        handles->file = std::move(file_);
        target_.handles = std::move(handles);
    }

    OutputTarget created(Descriptor folder, const std::string& base) {
        target_.kind = TargetKind::regular;
        take_folder(std::move(folder), base);
        return target_;
    }

    OutputTarget existing(Descriptor file) {
        struct stat info {};
        if (fstat(file.get(), &info) != 0) fail(errno);
        if (S_ISDIR(info.st_mode)) fail(EISDIR);
        take_identity(target_, info);
        const std::string opened = proc_path(file.get());
        if (faccessat(AT_FDCWD, opened.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
        if (!S_ISREG(info.st_mode)) {
            target_.kind = TargetKind::stream;
            target_.path = opened_path(file.get()).value_or(name_);
            auto handles = std::make_shared<TargetHandles>();
            handles->file = std::move(file);
            target_.handles = std::move(handles);
            return target_;
        }
        // Replaced in the folder it was found in, under the name it has there:
        // that name must still be this file.
        const auto path = opened_path(file.get());
        if (!path) fail("cannot tell which folder it is in");
        Descriptor folder = open_folder(AT_FDCWD, folder_of(*path));
        const std::string base = base_of(*path);
        struct stat there {};
        if (fstatat(folder.get(), base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            there.st_dev != info.st_dev || there.st_ino != info.st_ino)
            fail("it was moved while it was opened");
        target_.kind = TargetKind::regular;
        file_ = std::move(file);
        take_folder(std::move(folder), base);
        return target_;
    }

    const std::string& name_;
    OutputTarget target_;
    Descriptor file_;
};

}  // namespace

int OutputTarget::folder_handle() const { return handles ? handles->folder.get() : -1; }
int OutputTarget::file_handle() const { return handles ? handles->file.get() : -1; }

OutputTarget resolve_output(const std::string& name) { return Resolver(name).resolve(); }

bool same_destination(const OutputTarget& a, const OutputTarget& b) {
    if (a.standard_output() && b.standard_output()) return true;
    if (a.kind == TargetKind::regular && b.kind == TargetKind::regular &&
        a.folder_device == b.folder_device && a.folder_inode == b.folder_inode && a.base == b.base)
        return true;
    if (!a.exists || !b.exists || a.device != b.device || a.inode != b.inode) return false;
    // Writes to /dev/null or a terminal do not replace one another.
    return !S_ISCHR(a.mode);
}

mode_t new_file_mode() {
    static const mode_t mode = [] {
        // Linux reports the umask here; reading it with umask() would change
        // it for a moment under every other thread.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("Umask:"))
                return mode_t(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        return mode_t(0644);
    }();
    return mode;
}

}  // namespace vz::files
