// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "seek/when.h"
#include "settings_file.h"
#include "vozizora_version.h"

namespace vz::window {

namespace {

// The help without CLI11's "{false}" after a negated flag's name: "--mute,
// --no-mute" says it already.
class Formatter : public CLI::Formatter {
public:
    // CLI11 calls this for each option's name in the help. The search starts again from the front
    // after each cut, so several brace groups all go: a name ending in "{false}" loses those 7
    // characters, end - brace + 1.
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        for (auto brace = name.find('{'); brace != std::string::npos; brace = name.find('{')) {
            const auto end = name.find('}', brace);
            // Without this break, a brace that is never closed would be found again for ever.
            if (end == std::string::npos) break;
            name.erase(brace, end - brace + 1);
        }
        return name;
    }
};

// A message of CLI11's as one line: the mistake is named, the help is a --help away.
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Trailing line ends are gone by now, so only those between words become blanks and the result
    // never ends in one.
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args, const WindowSettings& saved) {
    CommandLine result;
    // Starting from the saved settings lets an option that is not given keep its remembered value.
    result.settings = saved;
    CLI::App app{
        "Plays the show in a window with its FM drone.\n\n"
        "Keys: Esc ends the show; Space, P or Pause pauses and resumes; '.' steps one\n"
        "frame while paused; F12 or Ctrl+F5 saves the frame as a PNG; M mutes; - and +\n"
        "step the volume; Alt+Enter or F11 toggles fullscreen; F1 or H lists the keys\n"
        "over the picture; <- and -> seek 5 s back and on (Shift: 1 s), PgUp and PgDn\n"
        "the previous and the next act, Home the start; ',' steps one frame back while\n"
        "paused.\n\n"
        "WHEN is a frame (1 to 5580) or a time: 62.5, 62s or 1:02.5.\n",
        program};
    // Values stay text here and are checked after the parse by apply_setting, so the command line
    // and the settings file accept the same spellings.
    std::string window_text, scaling_text, volume_text, device_text, start_text;
    bool version = false, fullscreen_flag = false, mute_flag = false;
    auto* fullscreen =
        app.add_flag("--fullscreen,!--no-fullscreen", fullscreen_flag, "start fullscreen (or not)");
    auto* window =
        app.add_option("--window", window_text, "the window's size (default 960x720, or what fits)")
            ->type_name("WxH");
    auto* scaling = app.add_option("--scaling", scaling_text,
                                   "sharp (default), integer (whole pixels near 4:3) or nearest")
                        ->type_name("MODE");
    auto* volume = app.add_option("--volume", volume_text, "sound level in percent, default 100")
                       ->type_name("0..100");
    auto* mute =
        app.add_flag("--mute,!--no-mute", mute_flag, "start with the sound muted (or not)");
    auto* device = app.add_option("--audio-device", device_text,
                                  "play on this sound device (SDL's name for it; "
                                  "'default' for the system's)")
                       ->type_name("NAME");
    auto* start = app.add_option("--start", start_text, "begin at that moment of the show")
                      ->type_name("WHEN");
    app.add_flag("--save-settings", result.save_settings,
                 "remember these settings for the next start");
    app.add_flag("--version", version, "print the release and exit");
    // As GNU programs take them: the last of an option given twice counts.
    for (CLI::Option* option : {window, scaling, volume, device, start})
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.formatter(std::make_shared<Formatter>());
    // Without this CLI11 would throw on an unknown argument instead of leaving it for remaining().
    app.allow_extras();  // reported below, in the order given

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 pops from the back
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to stand first or --help would
        // be reported as a mistake.
        result.action = CommandLine::Action::help;
        result.text = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        result.action = CommandLine::Action::error;
        result.text = one_line(e.what());
        return result;
    }
    // Checked ahead of --version, so "--version foo" is a mistake and prints no release.
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        result.action = CommandLine::Action::error;
        result.text = "not expected:";
        for (const std::string& arg : extra) result.text += " " + arg;
        return result;
    }
    // Returns before the values are looked at: "--version --volume 900" still prints the release.
    if (version) {
        result.action = CommandLine::Action::version;
        result.text = std::string(program) + " " + vz::version + "\n";
        return result;
    }

    WindowSettings& s = result.settings;
    std::string error;
    bool ok = true;
    // A false flag alone could mean --no-fullscreen or nothing given, and count() tells them
    // apart. With fullscreen saved as true, no option leaves it true and --no-fullscreen turns it
    // off.
    if (fullscreen->count() > 0) s.fullscreen = fullscreen_flag;
    if (mute->count() > 0) s.muted = mute_flag;
    // The first mistake clears `ok` and the later values are skipped, so `error` keeps the message
    // of that one.
    if (ok && window->count() > 0) ok = apply_setting(s, "window", window_text, error);
    if (ok && scaling->count() > 0) ok = apply_setting(s, "scaling", scaling_text, error);
    if (ok && volume->count() > 0) ok = apply_setting(s, "volume", volume_text, error);
    if (ok && device->count() > 0) ok = apply_setting(s, "audio-device", device_text, error);
    if (ok && start->count() > 0) {
        // The start goes into the result and not into the settings, so --save-settings does not
        // remember it.
        const auto frame = seek::parse_when(start_text, "--start", error);
        ok = frame.has_value();
        if (frame) result.start = *frame;
    }
    // Settings applied before the mistake stay in the result; the caller has to look at the action
    // first, as main does.
    if (!ok) {
        result.action = CommandLine::Action::error;
        result.text = error;
    }
    return result;
}

}  // namespace vz::window
