// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/screenshot.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "files/file_error.h"
#include "files/output_file.h"
#include "image/image_error.h"
#include "image/png_frame.h"

namespace vz {

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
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
    // A relative XDG_CONFIG_HOME is passed over in favour of $HOME/.config.
    if (config != nullptr && config[0] == '/')
        file = std::string(config) + "/user-dirs.dirs";
    else if (home != nullptr && home[0] == '/')
        file = std::string(home) + "/.config/user-dirs.dirs";
    else
        return std::nullopt;
    // A file that cannot be opened yields no lines, so the search ends in nullopt like one without
    // the entry.
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        // The key ends in the opening quote and has 18 characters. Requiring at least 19 keeps
        // that quote from passing as the closing one too.
        if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 ||
            line.back() != '"')
            continue;
        // For XDG_PICTURES_DIR="$HOME/Pictures", 33 characters long, this takes 33 - 18 - 1 = 14
        // characters from position 18: $HOME/Pictures.
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home == nullptr || home[0] != '/') return std::nullopt;
            value = std::string(home) + value.substr(5);
        }
        // The first well-formed entry decides: if it is not an absolute path the search stops, and
        // later lines are not tried.
        if (value.empty() || value[0] != '/') return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

// Each candidate must be absolute and an existing folder, or the next is tried.
std::string pictures_folder(const Environment& environment) {
    const char* named = environment("XDG_PICTURES_DIR");
    if (named != nullptr && named[0] == '/' && is_folder(named)) return named;
    const auto listed = user_dirs_pictures(environment);
    if (listed && is_folder(*listed)) return *listed;
    const char* home = environment("HOME");
    if (home != nullptr && home[0] == '/' && is_folder(home)) return home;
    // The account's entry lives in storage that getpwuid may reuse; returning it copies the path
    // into a string.
    if (const passwd* account = getpwuid(getuid());
        account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' &&
        is_folder(account->pw_dir))
        return account->pw_dir;
    return "";
}

// Five digits is a minimum, so frame 1234567 keeps all seven. The longest name, with a
// 20-character frame and an 11-character copy number, takes 45 characters and fits the buffer.
std::string screenshot_name(std::int64_t frame, int copy) {
    char name[64];
    if (copy <= 1)
        std::snprintf(name, sizeof name, "vozizora-%05lld.png", static_cast<long long>(frame));
    else
        std::snprintf(name, sizeof name, "vozizora-%05lld-%d.png", static_cast<long long>(frame),
                      copy);
    return name;
}

// `error` is written only on failure. File and image errors become its text; other exceptions,
// such as running out of memory, pass through to the caller.
std::optional<std::string> save_screenshot(const std::string& folder, std::int64_t frame,
                                           const Surface& screen, const Dac& dac,
                                           std::string& error) {
    // pictures_folder returns "" when it finds no folder, so that case gets its own message.
    if (folder.empty()) {
        error = "no pictures folder (no home folder)";
        return std::nullopt;
    }
    try {
        // Encoded before a file is made, so a failure here leaves nothing in the folder.
        const std::vector<std::uint8_t> png = image::encode_png_frame(screen, dac, {5, 6});
        // Made under a free name, never over an earlier picture, even one
        // saved at the same moment by another copy of the program.
        return files::write_new_file(
            folder, [frame](int copy) { return screenshot_name(frame, copy); }, 1000, png);
    } catch (const files::FileError& failure) {
        error = failure.what();
    } catch (const image::ImageError& failure) {
        error = failure.what();
    }
    return std::nullopt;
}

}  // namespace vz
