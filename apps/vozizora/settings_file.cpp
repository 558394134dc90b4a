// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "files/file_error.h"
#include "files/output_file.h"

namespace vz::window {

namespace {

// Turns the text of single settings into window settings and back, and keeps them in a file
// between starts. The command line and parse_settings both go through apply_setting, which hands
// each value to the parser for its kind. Loading reads the file under a size limit and applies it
// line by line over the defaults, turning trouble into warnings. Saving first refuses a device
// name that would not read back the same, then makes the folders and writes the formatted text.
// Nothing is remembered between calls.
constexpr int min_window_side = 16;
constexpr int max_window_side = 16384;

// Takes digits only. from_chars would accept a minus sign, so signs are refused beforehand and
// "-0" does not pass as 0. `out` may already hold a number outside the range when this returns
// false, so callers pass a local and copy it on success.
bool parse_whole(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // "16px" parses as 16 but stops at the 'p', so ptr differs from end and it is refused; a
    // number too large for an int comes back in `ec`.
    return ec == std::errc{} && ptr == end && out >= low && out <= high;
}

// Splits at the first x: "800x600" gives "800" and "600", while "800x600x2" leaves "600x2" for the
// height, which is no whole number. `window` is assigned only once both sides have passed, so a
// bad height does not leave a half-changed size.
bool parse_window(const std::string& text, std::optional<Size>& window, std::string& error) {
    const auto x = text.find_first_of("xX");
    Size size;
    if (x == std::string::npos ||
        !parse_whole(text.substr(0, x), min_window_side, max_window_side, size.w) ||
        !parse_whole(text.substr(x + 1), min_window_side, max_window_side, size.h)) {
        error = "--window: '" + text + "' is not WxH with each side from " +
                std::to_string(min_window_side) + " to " + std::to_string(max_window_side);
        return false;
    }
    window = size;
    return true;
}

struct ScalingName {
    const char* name;
    Scaling scaling;
};
// Serves both reading and writing, so a name added here works in both directions; the message in
// parse_scaling lists the names separately.
constexpr ScalingName scaling_names[] = {
    {"sharp", Scaling::sharp}, {"integer", Scaling::integer}, {"nearest", Scaling::nearest}};

const char* name_of(Scaling scaling) {
    for (const ScalingName& s : scaling_names)
        if (s.scaling == scaling) return s.name;
    return "sharp";
}

bool parse_scaling(const std::string& text, Scaling& scaling, std::string& error) {
    for (const ScalingName& s : scaling_names)
        if (text == s.name) return scaling = s.scaling, true;
    error = "--scaling: '" + text + "' is not sharp, integer or nearest";
    return false;
}

bool parse_volume(const std::string& text, int& volume, std::string& error) {
    // Parsed into a local because parse_whole may store a number that is out of range: 900 must
    // not reach `volume`.
    if (int level = 0; parse_whole(text, 0, max_volume, level)) return volume = level, true;
    error = "--volume: '" + text + "' is not a whole number from 0 to 100";
    return false;
}

// An empty optional stands for the system's device, so "default" clears a name saved earlier, and
// format_settings then writes no line for it.
bool parse_device(const std::string& text, std::optional<std::string>& device, std::string& error) {
    if (text.empty()) return error = "--audio-device: the name is empty", false;
    if (text == default_device_name)
        device.reset();
    else
        device = text;
    return true;
}

bool parse_switch(const std::string& key, const std::string& text, bool& value,
                  std::string& error) {
    if (text == "true" || text == "yes" || text == "1") return value = true, true;
    if (text == "false" || text == "no" || text == "0") return value = false, true;
    error = key + ": '" + text + "' is neither true nor false";
    return false;
}

bool has_control_character(const std::string& text) {
    // The cast matters where char is signed: the bytes of a UTF-8 name from 0x80 up would be
    // negative there and count as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// The '\r' is in the set because getline removes only the '\n' from a file with CRLF line ends.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool make_folders(const std::string& path, std::string& error) {
    // The search starts at 1 to pass over the root's slash, and the part after the last slash is
    // left alone as the file's name: "/a/b/c.conf" makes "/a" and then "/a/b".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A folder that exists already is fine and keeps its rights; new ones are open to their
        // owner only.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The whole of a regular file of at most `cap` bytes, or why not.
bool read_small_file(const std::string& path, std::size_t cap, std::string& text,
                     std::string& problem, bool& missing) {
    // Non-blocking, so that a FIFO put in the file's place cannot hold the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing, which load_settings passes over in silence; a file that
        // exists but may not be opened gives a warning.
        missing = errno == ENOENT;
        problem = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file checked is the one that is
    // read.
    bool ok = fstat(fd, &info) == 0;
    if (!ok) problem = std::strerror(errno);
    if (ok && !S_ISREG(info.st_mode)) ok = false, problem = "not a regular file";
    char buffer[4096];
    // Ends at the end of the file, on an error or once `text` passes the cap, so at most one
    // buffer beyond the cap is ever held.
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false, problem = std::strerror(errno);
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        // Checked on what was read, not on the size fstat gave: the file may grow.
        if (text.size() > cap)
            ok = false, problem = "larger than " + std::to_string(cap / 1024) + " KiB";
    }
    close(fd);
    return ok;
}

}  // namespace

bool apply_setting(WindowSettings& settings, const std::string& key, const std::string& value,
                   std::string& error) {
    if (key == "window") return parse_window(value, settings.window, error);
    if (key == "scaling") return parse_scaling(value, settings.scaling, error);
    if (key == "volume") return parse_volume(value, settings.volume, error);
    if (key == "audio-device") return parse_device(value, settings.audio_device, error);
    if (key == "fullscreen") return parse_switch(key, value, settings.fullscreen, error);
    if (key == "mute") return parse_switch(key, value, settings.muted, error);
    error = "'" + key + "' is not a setting";
    return false;
}

std::optional<std::string> settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty XDG_CONFIG_HOME has no leading slash either, so it falls through to HOME as if
    // unset.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::nullopt;
        base = std::string(home) + "/.config";
    }
    return base + "/vozizora/vozizora.conf";
}

LoadedSettings parse_settings(const std::string& text) {
    LoadedSettings loaded;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A comment is a whole line: a device's name may hold a '#'.
        const std::string content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        // Only the first '=' splits the line, so a device's name may contain one.
        const auto equals = content.find('=');
        std::string problem;
        if (has_control_character(content))
            // Not echoed: a warning must not drive the terminal it is printed on.
            problem = "a control character in the line";
        else if (equals == std::string::npos)
            problem = "'" + content + "' is not key = value";
        else
            apply_setting(loaded.settings, trim(content.substr(0, equals)),
                          trim(content.substr(equals + 1)), problem);
        // `problem` is the only sign of failure here, as the result of apply_setting is not looked
        // at; each of its parsers has to set a message whenever it refuses a value.
        if (!problem.empty())
            loaded.warnings.push_back("line " + std::to_string(number) + ": " + problem +
                                      "; skipped");
    }
    return loaded;
}

std::string format_settings(const WindowSettings& settings) {
    // Compared with a fresh object, so a setting put back to its default simply has no line in the
    // new text.
    const WindowSettings defaults;
    std::string text = "# vozizora's settings, written by --save-settings\n";
    if (settings.fullscreen != defaults.fullscreen)
        text += std::string("fullscreen = ") + (settings.fullscreen ? "true" : "false") + "\n";
    if (settings.window)
        text += "window = " + std::to_string(settings.window->w) + "x" +
                std::to_string(settings.window->h) + "\n";
    if (settings.scaling != defaults.scaling)
        text += std::string("scaling = ") + name_of(settings.scaling) + "\n";
    if (settings.volume != defaults.volume)
        text += "volume = " + std::to_string(settings.volume) + "\n";
    if (settings.muted != defaults.muted)
        text += std::string("mute = ") + (settings.muted ? "true" : "false") + "\n";
    if (settings.audio_device) text += "audio-device = " + *settings.audio_device + "\n";
    return text;
}

LoadedSettings load_settings(const std::string& path) {
    std::string text, problem;
    bool missing = false;
    // Text read before a failure is dropped: a file that is too large is not applied in part.
    if (!read_small_file(path, max_settings_bytes, text, problem, missing)) {
        LoadedSettings defaults;
        if (!missing) defaults.warnings.push_back(problem + "; the defaults are used");
        return defaults;
    }
    return parse_settings(text);
}

bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error) {
    // A name that leading or trailing blanks, a '#' or an end of line would
    // change is read back as another name: refused rather than saved wrong.
    if (settings.audio_device && (has_control_character(*settings.audio_device) ||
                                  trim(*settings.audio_device) != *settings.audio_device)) {
        error =
            "--audio-device: a name with control characters or blanks at its ends "
            "cannot be saved";
        return false;
    }
    // Comes after the name check, so a refused save leaves no new folders behind.
    if (!make_folders(path, error)) return false;
    try {
        // Aside and renamed into place, the file's rights kept; a link is
        // followed by the kernel to the file it names.
        files::write_file(path, format_settings(settings));
    } catch (const files::FileError& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace vz::window
