/*
 * Follows an output's name to the thing it stands for and records its kind, path and identity.
 * resolve_output() works one link at a time: it resolves the folder, looks at the last component
 * without following it, and goes round again if that is a link. same_destination() then compares
 * two such results by path or by device and inode. Nothing is created or opened here, so the
 * answer describes the moment of the call.
 */
#include "capture/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "capture/capture_error.h"

namespace vz::capture {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int max_links = 40;

// "a" gives ".", "/a" gives "/" and "/tmp/a" gives "/tmp".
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
    // Exactly one component may stand between "task/" and "/fd": in "/proc/12/task/15/fd" the
    // first slash after "task/" is already the one that starts "/fd".
    const std::string tasks = self + "/task/";
    return folder.starts_with(tasks) && folder.ends_with("/fd") &&
           folder.find('/', tasks.size()) == folder.size() - 3;
}

// The whole text must be a number: "", "1x" and "-1" are refused, and `fd` may have been changed
// even then.
bool parse_descriptor(const std::string& text, int& fd) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, fd);
    return !text.empty() && ec == std::errc{} && ptr == end && fd >= 0;
}

void take_identity(OutputTarget& target, const struct stat& info) {
    target.exists = true;
    target.mode = info.st_mode;
    target.device = info.st_dev;
    target.inode = info.st_ino;
}

}  // namespace

OutputTarget resolve_output(const std::string& name) {
    OutputTarget target;
    target.name = name;
    // Always throws; the return type only lets callers write `return fail(...)`.
    const auto fail = [&](const std::string& cause) -> OutputTarget {
        throw CaptureError("cannot write " + (name.empty() ? std::string("''") : name) + ": " +
                           cause);
    };
    const auto descriptor = [&](int fd) -> OutputTarget {
        struct stat info {};
        // Also the test that the descriptor is open at all.
        if (fstat(fd, &info) != 0) return fail(std::strerror(errno));
        target.kind = TargetKind::descriptor;
        target.descriptor = fd;
        take_identity(target, info);
        return target;
    };
    if (name.empty()) return fail("no file name");
    if (name == "-") return descriptor(STDOUT_FILENO);

    std::string path = name;
    // Passes 0 to 40 allow 40 links and one last look at what they lead to; a 41st link ends in
    // ELOOP.
    for (int link = 0; link <= max_links; ++link) {
        if (path.back() == '/') return fail(std::strerror(EISDIR));
        const std::string base = base_of(path);
        if (base == "." || base == "..") return fail(std::strerror(EISDIR));
        // Only the folder goes through realpath(), which needs it to exist. The last component may
        // be a new file or a link, and is handled below.
        const std::unique_ptr<char, decltype(&std::free)> real(
            realpath(folder_of(path).c_str(), nullptr), &std::free);
        if (!real) return fail(std::strerror(errno));
        const std::string folder = real.get();
        int fd = -1;
        // Must come before the link test: entries in this folder are themselves links, and
        // following one would lead to a file to replace, or to a pipe's label that is no path,
        // instead of the open descriptor.
        if (own_descriptor_folder(folder) && parse_descriptor(base, fd)) return descriptor(fd);

        const std::string full = (folder == "/" ? "" : folder) + "/" + base;
        struct stat info {};
        // lstat() sees the link itself. A link to a missing file comes back here on the next pass
        // with ENOENT, so the file it names is the one created.
        if (lstat(full.c_str(), &info) != 0) {
            if (errno != ENOENT) return fail(std::strerror(errno));
            target.path = full;  // a new file, created aside and renamed into place
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            // Links in /proc may report size 0, hence the 4096. The spare byte shows truncation: a
            // result that fills the buffer may have been cut, and is refused.
            std::string to(std::size_t(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
            errno = 0;
            const ssize_t length = readlink(full.c_str(), to.data(), to.size());
            if (length <= 0 || std::size_t(length) >= to.size())
                return fail(std::strerror(errno ? errno : EIO));
            to.resize(std::size_t(length));
            // A relative link counts from its own folder: "/tmp/a" pointing to "b/c" continues as
            // "/tmp/b/c".
            path = to.front() == '/' ? to : folder + "/" + to;
            continue;
        }
        if (S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR));
        take_identity(target, info);
        target.kind = S_ISREG(info.st_mode) ? TargetKind::regular : TargetKind::stream;
        target.path = full;
        return target;
    }
    return fail(std::strerror(ELOOP));
}

bool same_destination(const OutputTarget& a, const OutputTarget& b) {
    if (a.standard_output() && b.standard_output()) return true;
    // Two new files have no inode to compare yet, so equal paths must be enough.
    if (a.kind == TargetKind::regular && b.kind == TargetKind::regular && a.path == b.path)
        return true;
    // Finds the same file under different names, such as hard links or a descriptor open on it.
    if (!a.exists || !b.exists || a.device != b.device || a.inode != b.inode) return false;
    // Writes to /dev/null or a terminal do not replace one another.
    return !S_ISCHR(a.mode);
}

mode_t new_file_mode() {
    // Worked out once, on the first call; a umask changed later is not noticed.
    static const mode_t mode = [] {
        // Linux reports the umask here; reading it with umask() would change
        // it for a moment under every other thread.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("Umask:"))
                return mode_t(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        // Used when the status file cannot be read or has no such line.
        return mode_t(0644);
    }();
    return mode;
}

}  // namespace vz::capture
