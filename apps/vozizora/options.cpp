/*
 * Turns the saved settings file and the command line into one WindowSettings, and writes such
 * settings back. File and options go through the same value parsers, so both accept the same forms
 * for a size, a scaling mode, a volume or a device. parse_command_line starts from the saved
 * settings and changes only what was given. load_settings reads the file through parse_settings,
 * and save_settings writes what format_settings produces. Nothing here prints: mistakes go back to
 * the caller as text.
 */
#include "options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "vozizora_version.h"

namespace vz::window {

namespace {

constexpr int min_window_side = 16;
constexpr int max_window_side = 16384;

// The sign test matters for int: from_chars would read "-0" as 0, which a range from 0 accepts.
// Text that runs on after the digits is refused, as "80%" is. out may already hold the number when
// the range refuses it: "300" for 0 to 100 leaves 300 behind.
bool parse_whole(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && out >= low && out <= high;
}

// "960x720" gives w 960 and h 720. A bad height leaves size with the new width, so the caller
// passes a scratch value and copies it on success.
bool parse_window(const std::string& text, Size& size, std::string& error) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos ||
        !parse_whole(text.substr(0, x), min_window_side, max_window_side, size.w) ||
        !parse_whole(text.substr(x + 1), min_window_side, max_window_side, size.h)) {
        error = "--window: '" + text + "' is not WxH with each side from " +
                std::to_string(min_window_side) + " to " + std::to_string(max_window_side);
        return false;
    }
    return true;
}

struct ScalingName {
    const char* name;
    Scaling scaling;
};
// Serves both directions, parse_scaling and name_of. A new mode needs a row here and a word in
// parse_scaling's message and in the help.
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

// Writes straight into the settings, so after a refusal volume may be out of range and the
// settings must be dropped.
bool parse_volume(const std::string& text, int& volume, std::string& error) {
    if (parse_whole(text, 0, max_volume, volume)) return true;
    error = "--volume: '" + text + "' is not a whole number from 0 to 100";
    return false;
}

bool parse_device(const std::string& text, std::optional<std::string>& device, std::string& error) {
    if (text.empty()) return error = "--audio-device: the name is empty", false;
    device = text;
    return true;
}

// Words are matched exactly, in lower case. Only lines of the settings file come this way; on the
// command line the two switches are flags.
bool parse_switch(const std::string& key, const std::string& text, bool& value,
                  std::string& error) {
    if (text == "true" || text == "yes" || text == "1") return value = true, true;
    if (text == "false" || text == "no" || text == "0") return value = false, true;
    error = key + ": '" + text + "' is neither true nor false";
    return false;
}

// One setting by its option's name, from the file or the command line.
bool apply_setting(WindowSettings& settings, const std::string& key, const std::string& value,
                   std::string& error) {
    if (key == "window") {
        Size size;
        if (!parse_window(value, size, error)) return false;
        settings.window = size;
        return true;
    }
    if (key == "scaling") return parse_scaling(value, settings.scaling, error);
    if (key == "volume") return parse_volume(value, settings.volume, error);
    if (key == "audio-device") return parse_device(value, settings.audio_device, error);
    if (key == "fullscreen") return parse_switch(key, value, settings.fullscreen, error);
    if (key == "mute") return parse_switch(key, value, settings.muted, error);
    error = "'" + key + "' is not a setting";
    return false;
}

// The carriage return counts as a blank so that a file with CRLF line ends reads the same: "
// volume = 80\r" becomes "volume = 80".
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Creates the folders above path one level at a time. The search starts at 1 to pass over the
// leading slash, and the last part is never made because no slash follows it: "/a/b/c.conf" tries
// /a, then /a/b.
bool make_folders(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The help without CLI11's "{false}" after a negated flag's name: "--mute,
// --no-mute" says it already.
class Formatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        for (auto brace = name.find('{'); brace != std::string::npos; brace = name.find('{')) {
            const auto end = name.find('}', brace);
            // Without a closing brace the same opening one would be found again without end.
            if (end == std::string::npos) break;
            name.erase(brace, end - brace + 1);
        }
        return name;
    }
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, const WindowSettings& saved) {
    CommandLine result;
    // Starting from saved means that options not given keep the file's values, and --save-settings
    // writes both together.
    result.settings = saved;
    CLI::App app{
        "Plays the show in a window with its FM drone.\n\n"
        "Keys: Esc ends the show; Pause or P pauses and resumes; '.' steps one frame\n"
        "while paused; F12 or Ctrl+F5 saves the frame as a PNG; M mutes; - and +\n"
        "step the volume; Alt+Enter or F11 toggles fullscreen.\n",
        program};
    std::string window_text, scaling_text, volume_text, device_text;
    // The two switches cannot tell "not given" from --no-fullscreen or --no-mute, as both leave
    // false; count() decides below.
    bool version = false, fullscreen_flag = false, mute_flag = false;
    auto* fullscreen =
        app.add_flag("--fullscreen,!--no-fullscreen", fullscreen_flag, "start fullscreen (or not)");
    auto* window =
        app.add_option("--window", window_text, "the window's size (default 960x720, or what fits)")
            ->type_name("WxH");
    auto* scaling = app.add_option("--scaling", scaling_text,
                                   "sharp (default), integer (whole factors near 4:3) or nearest")
                        ->type_name("MODE");
    auto* volume = app.add_option("--volume", volume_text, "sound level in percent, default 100")
                       ->type_name("0..100");
    auto* mute =
        app.add_flag("--mute,!--no-mute", mute_flag, "start with the sound muted (or not)");
    auto* device = app.add_option("--audio-device", device_text,
                                  "play on this sound device (SDL's name for it)")
                       ->type_name("NAME");
    app.add_flag("--save-settings", result.save_settings,
                 "remember these settings for the next start");
    app.add_flag("--version", version, "print the release and exit");
    // As GNU programs take them: the last of an option given twice counts.
    for (CLI::Option* option : {window, scaling, volume, device})
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.formatter(std::make_shared<Formatter>());
    app.allow_extras();  // reported below, in the order given
    result.usage = app.help();

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 pops from the back
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.action = CommandLine::Action::help;
        result.text = result.usage;
        return result;
    } catch (const CLI::ParseError& e) {
        result.action = CommandLine::Action::error;
        result.text = e.what();
        return result;
    }
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        result.action = CommandLine::Action::error;
        result.text = "not expected:";
        for (const std::string& arg : extra) result.text += " " + arg;
        return result;
    }
    // An ordinary flag, looked at only after the extra words, so "--version x" is reported as a
    // mistake, while --help leaves by its exception before they are checked.
    if (version) {
        result.action = CommandLine::Action::version;
        result.text = std::string(program) + " " + vz::version + "\n";
        return result;
    }

    WindowSettings& s = result.settings;
    std::string error;
    bool ok = true;
    if (fullscreen->count() > 0) s.fullscreen = fullscreen_flag;
    if (mute->count() > 0) s.muted = mute_flag;
    if (ok && window->count() > 0) ok = apply_setting(s, "window", window_text, error);
    if (ok && scaling->count() > 0) ok = parse_scaling(scaling_text, s.scaling, error);
    if (ok && volume->count() > 0) ok = parse_volume(volume_text, s.volume, error);
    if (ok && device->count() > 0) ok = parse_device(device_text, s.audio_device, error);
    if (!ok) {
        result.action = CommandLine::Action::error;
        result.text = error;
    }
    return result;
}

std::optional<std::string> settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative path counts as unset: XDG_CONFIG_HOME=conf falls back to HOME, and a relative
    // HOME gives nullopt.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return std::nullopt;
        base = std::string(home) + "/.config";
    }
    return base + "/vozizora/vozizora.conf";
}

// Begins with the defaults and applies the lines in order, so a key given twice keeps its last
// value. The first bad line ends the parse, and no partial settings are returned.
std::optional<WindowSettings> parse_settings(const std::string& text, std::string& error) {
    WindowSettings settings;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A comment is a whole line: a device's name may hold a '#'.
        const std::string content = trim(line);
        if (content.empty() || content.front() == '#') continue;
        const auto equals = content.find('=');
        std::string problem;
        if (equals == std::string::npos)
            problem = "'" + content + "' is not key = value";
        else
            apply_setting(settings, trim(content.substr(0, equals)),
                          trim(content.substr(equals + 1)), problem);
        // apply_setting's result is not looked at: a refusal shows as a non-empty problem, so
        // every refusing path must set the text. number counts blank and comment lines too, so it
        // matches the line an editor shows.
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
    }
    return settings;
}

// Writes only what differs from the defaults, so settings left alone follow the defaults of the
// program that reads the file. Keys and values must stay in the forms apply_setting accepts. With
// only the volume set to 80, the result is the heading and "volume = 80".
std::string format_settings(const WindowSettings& settings) {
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

std::optional<WindowSettings> load_settings(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No file yet is the normal first start and means the defaults; any other failure to open
        // is an error.
        if (errno == ENOENT) return WindowSettings{};
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::string problem;
    auto settings = parse_settings(text.str(), problem);
    if (!settings) error = path + ": " + problem;
    return settings;
}

// Writes a complete temporary file and renames it over path, so a failure at any step leaves the
// earlier settings as they were.
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error) {
    if (!make_folders(path, error)) return false;
    // In the same folder because rename cannot cross file systems; the process number keeps two
    // processes that save at once apart.
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const std::string text = format_settings(settings);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    int cause = ENOSPC;  // a write that stops short without an error
    // write may take fewer bytes than offered, so done advances by what it took. EINTR is tried
    // again, and a result of 0 keeps ENOSPC as the cause.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cause = errno;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    bool ok = done == text.size();
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (ok && fsync(fd) != 0) ok = false, cause = errno;
    // close stands first in the test so that it runs even after a failure, and ok second so that
    // the first cause is kept.
    if (close(fd) != 0 && ok) ok = false, cause = errno;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, cause = errno;
    if (!ok) {
        error = path + ": " + std::strerror(cause);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace vz::window
