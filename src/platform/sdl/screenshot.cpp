/*
 * Finds a folder for saved pictures and writes the current picture there as a PNG without taking a
 * name already in use. The folder lookup tries the environment first, then the user-dirs file, and
 * yields "" when neither names an existing folder. The saver accepts that "" as its folder and
 * reports failure through its error string.
 */
#include "platform/sdl/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "capture/capture_error.h"
#include "capture/png_frame.h"

namespace vz {

namespace {

bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME expanded;
// a path in the file's own quoting, which allows nothing but these two forms.
std::optional<std::string> user_dirs_pictures(const Environment& environment) {
    const char* home = environment("HOME");
    const char* config = environment("XDG_CONFIG_HOME");
    std::string file;
    if (config != nullptr && config[0] == '/')
        file = std::string(config) + "/user-dirs.dirs";
    else if (home != nullptr && home[0] == '/')
        file = std::string(home) + "/.config/user-dirs.dirs";
    else
        return std::nullopt;
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // The size test keeps the key's own opening quote from passing as the closing one; without
        // it the length below, 18 - 18 - 1, would wrap around.
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 ||
            line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With HOME=/home/u, "$HOME/Pictures" becomes "/home/u/Pictures".
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home == nullptr || home[0] != '/') return std::nullopt;
            value = std::string(home) + value.substr(5);
        }
        if (value.empty() || value[0] != '/') return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// lstat does not follow links, so even a dangling link counts as a taken name.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string pictures_folder(const Environment& environment) {
    const char* named = environment("XDG_PICTURES_DIR");
    if (named != nullptr && named[0] == '/' && is_folder(named)) return named;
    const auto listed = user_dirs_pictures(environment);
    if (listed && is_folder(*listed)) return *listed;
    return "";
}

std::string screenshot_name(std::int64_t frame, int copy) {
    char name[64];
    // Five digits is a minimum width: frame 7 gives 00007, frame 123456 stays whole.
    if (copy <= 1)
        std::snprintf(name, sizeof name, "vozizora-%05lld.png", static_cast<long long>(frame));
    else
        std::snprintf(name, sizeof name, "vozizora-%05lld-%d.png", static_cast<long long>(frame),
                      copy);
    return name;
}

std::optional<std::string> save_screenshot(const std::string& folder, std::int64_t frame,
                                           const Surface& screen, const Dac& dac,
                                           std::string& error) {
    // An empty folder must add no slash, or the picture would go to the root directory.
    const std::string prefix = folder.empty() ? "" : folder + "/";
    std::string path;
    for (int copy = 1;; ++copy) {
        path = prefix + screenshot_name(frame, copy);
        if (!exists(path)) break;
        // Tested after the name proved taken, so copy 1000 itself can still be used.
        if (copy == 1000) {
            error = path + ": too many pictures of this frame";
            return std::nullopt;
        }
    }
    try {
        capture::write_png_frame(path, screen, dac, capture::Scale{5, 6});
    } catch (const capture::CaptureError& failure) {
        error = failure.what();
        return std::nullopt;
    }
    return path;
}

}  // namespace vz
