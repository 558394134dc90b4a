// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's command line.
#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>

#include "capture/video_settings.h"
#include "platform/fm/fm_chip.h"
#include "record/progress_line.h"
#include "record/recorder.h"
#include "seek/when.h"
#include "vozizora_version.h"

namespace vz::record {

namespace {

// Parses a whole string as an unsigned number in `base`, no sign, no spaces.
bool parse_number(const std::string& text, int base, std::uint64_t limit, std::uint64_t& out) {
    // The empty test has to come first, since front() has no character to read on an empty string.
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    // from_chars stops at the first character that is not a digit of the base, so "12x" leaves ptr
    // short of end and is refused, and a number over 64 bits comes back in ec. A value above limit
    // is already in out by then, so callers may use out only after true.
    return ec == std::errc{} && ptr == end && out <= limit;
}

// Reads the frame of a key event. 0 is accepted here, unlike for --frame, because --esc-at 0 means
// held from start-up. The frame is not checked against the show's length, and it is written only
// on success.
bool parse_frame(const std::string& text, std::uint32_t& frame, std::string& error,
                 const std::string& option) {
    std::uint64_t value = 0;
    if (!parse_number(text, 10, UINT32_MAX, value)) {
        error = option + ": '" + text + "' is not a frame number (0 to 4294967295)";
        return false;
    }
    frame = static_cast<std::uint32_t>(value);
    return true;
}

// Splits at the first x, so "5x6" gives 5 and 6, while "2x3x4" leaves "3x4" for the second factor
// and parse_number() refuses it. The scale is written only when both factors are good.
bool parse_scale(const std::string& text, capture::Scale& scale, std::string& error) {
    const auto x = text.find_first_of("xX");
    std::uint64_t w = 0, h = 0;
    // The npos test must come first: npos + 1 wraps to 0, so both substr calls would return the
    // whole text and a plain "5" would pass as 5x5. Zero is tested apart because parse_number()
    // only has an upper limit.
    if (x == std::string::npos ||
        !parse_number(text.substr(0, x), 10, capture::Scale::max_factor, w) ||
        !parse_number(text.substr(x + 1), 10, capture::Scale::max_factor, h) || w == 0 || h == 0) {
        error = "--scale: '" + text + "' is not WxH with whole factors from 1 to 16";
        return false;
    }
    scale = {int(w), int(h)};
    return true;
}

// Tells text that is no number from a number outside the bounds, each with its own message: for
// --fps, "abc" is not a whole number and "300" is out of range (1 to 240). Both bounds are
// included. An out-of-range number is still left in value, so callers stop on false.
bool parse_ranged(const std::string& text, const char* option, std::uint64_t low,
                  std::uint64_t high, std::uint64_t& value, std::string& error) {
    if (!parse_number(text, 10, UINT64_MAX, value)) {
        error = std::string(option) + ": '" + text + "' is not a whole number";
        return false;
    }
    if (value >= low && value <= high) return true;
    error = std::string(option) + ": '" + text + "' is out of range (" + std::to_string(low) +
            " to " + std::to_string(high) + ")";
    return false;
}

// A size in bytes: a whole number, or one with K, M or G (1024, 1024², 1024³;
// either case) after it.
bool parse_size(const std::string& text, const char* option, std::uint64_t low, std::uint64_t high,
                std::uint64_t& bytes, std::string& error) {
    // The suffix is cut from a copy, because the messages below quote the text as it was typed.
    std::string digits = text;
    int shift = 0;
    if (!digits.empty()) {
        const std::string units = "KMG";
        if (const auto unit = units.find(char(std::toupper((unsigned char)digits.back())));
            unit != std::string::npos) {
            // The place in "KMG" gives the power of 1024: K is at 0 and shifts by 10, M at 1 by
            // 20, G at 2 by 30. A suffix alone, such as "K", leaves no digits, which
            // parse_number() refuses.
            shift = 10 * int(unit + 1);
            digits.pop_back();
        }
    }
    std::uint64_t value = 0;
    // Lowering the limit by the shift keeps the multiplication from overflowing: with G the number
    // may be at most 2^34 - 1. "512M" passes as 512 and becomes 512 << 20 = 536870912 bytes.
    if (!parse_number(digits, 10, UINT64_MAX >> shift, value)) {
        error = std::string(option) + ": '" + text +
                "' is not a size (bytes, or a whole number with K, M or G)";
        return false;
    }
    bytes = value << shift;
    if (bytes >= low && bytes <= high) return true;
    // The bounds are cut down to whole M and whole G for the message, so a low bound that is no
    // multiple of 1M, or a high one that is no multiple of 1G, would be shown too small.
    error = std::string(option) + ": '" + text + "' is out of range (" + std::to_string(low >> 20) +
            "M to " + std::to_string(high >> 30) + "G)";
    return false;
}

// What the encoders may take of the machine.
bool parse_machine_options(Options& options, const std::string& jobs_text,
                           const std::string& budget_text, const CLI::Option& jobs,
                           const CLI::Option& budget, std::string& error) {
    if (jobs.count() > 0) {
        std::uint64_t value = 0;
        if (!parse_ranged(jobs_text, "--jobs", 1, max_jobs, value, error)) return false;
        options.jobs = int(value);
        // The value is checked before the option it depends on, so a bad number is reported first.
        // The return sets the message and then, through the comma operator, yields false; the
        // other checks here use the same form.
        if (!options.video && !options.frames)
            return error = "--jobs needs --video or --frames", false;
    }
    if (budget.count() > 0) {
        // An out-of-range size is already stored in options when this fails, which does no harm
        // because parse_options() then returns no options at all.
        if (!parse_size(budget_text, "--memory-budget", least_memory_budget, most_memory_budget,
                        options.memory_budget, error))
            return false;
        if (!options.video) return error = "--memory-budget needs --video", false;
    }
    return true;
}

// The capture options, checked against each other before anything is written.
bool parse_capture_options(Options& options, const std::string& rate_text,
                           const std::string& fps_text, const std::string& every_text,
                           const std::string& scale_text,
                           const std::vector<std::string>& frame_numbers, const CLI::Option& rate,
                           const CLI::Option& fps, const CLI::Option& every,
                           const CLI::Option& frame, const CLI::Option& scale, std::string& error) {
    // Shared by the numeric options below; each one copies its result out before the next parse
    // overwrites it. The ranges passed in are what make the narrowing casts lossless.
    std::uint64_t value = 0;
    if (rate.count() > 0) {
        if (!parse_ranged(rate_text, "--rate", 8000, 192000, value, error)) return false;
        options.rate = int(value);
        if (!options.audio) return error = "--rate needs --audio", false;
    }
    if (fps.count() > 0) {
        if (!parse_ranged(fps_text, "--fps", 1, 240, value, error)) return false;
        options.fps = int(value);
        if (!options.video) return error = "--fps needs --video", false;
    }
    if (every.count() > 0) {
        if (!parse_ranged(every_text, "--frames-every", 1, UINT32_MAX, value, error)) return false;
        options.frame_choice.every = std::uint32_t(value);
    }
    // Frames count from 1 to the show's last, so a frame that could not be written is refused here
    // rather than silently missing from the folder.
    for (const std::string& text : frame_numbers) {
        if (!parse_ranged(text, "--frame", 1, show_frames, value, error)) return false;
        options.frame_choice.numbers.insert(std::uint32_t(value));
    }
    if ((every.count() > 0 || frame.count() > 0) && !options.frames)
        return error = "--frames-every and --frame need --frames", false;
    // options.scale is set only when the option was given. Left empty, it lets open_sinks() choose
    // a default for each output: one that depends on the container for video, and capture::Scale's
    // own for PNG.
    if (scale.count() > 0) {
        capture::Scale parsed;
        if (!parse_scale(scale_text, parsed, error)) return false;
        options.scale = parsed;
        if (!options.video && !options.frames)
            return error = "--scale needs --video or --frames", false;
    }
    // Refused before any output is opened. open_sinks() derives the container from the same name
    // again, to pick the default scale.
    if (options.video && !capture::container_for(*options.video))
        return error = "--video: '" + *options.video + "' is neither .mkv nor .mp4", false;
    return true;
}

// --from and --to, each a frame or a time of the show, in order.
bool parse_clip(const CLI::Option& from, const std::string& from_text, const CLI::Option& to,
                const std::string& to_text, capture::Clip& clip, std::string& error) {
    if (from.count() > 0) {
        const auto frame = seek::parse_when(from_text, "--from", error);
        if (!frame) return false;
        clip.first = *frame;
    }
    if (to.count() > 0) {
        const auto frame = seek::parse_when(to_text, "--to", error);
        if (!frame) return false;
        clip.last = *frame;
    }
    // A bound that was not given keeps the default in clip, so this comparison also holds with
    // only one of the two options. Equal bounds are allowed and capture a single frame, since the
    // last one is included.
    if (clip.first > clip.last)
        return error = "--from: frame " + std::to_string(clip.first) + " is after --to's frame " +
                       std::to_string(clip.last),
               false;
    return true;
}

// The values one key option collected, and the scan code it stands for
// (0: the code is part of each value, N:CODE).
struct KeyOption {
    // Compared by address with the entries of parse_order(), so it must be the very option that
    // was registered with the app.
    const CLI::Option* option;
    const std::vector<std::string>* values;
    std::uint8_t code;
};

// With a fixed code the whole text is the frame; otherwise the text is split at its first colon.
// "120:1c" gives frame 120, read as decimal, and code 0x1c, read as hex. A "0x" prefix is refused,
// because the number ends at the x. On failure the event may be half filled, and take_key_events()
// drops it.
bool parse_key_event(const KeyOption& from, const std::string& text, KeyEvent& event,
                     std::string& error) {
    const std::string name = from.option->get_name();
    if (from.code != 0) {
        event.code = from.code;
        return parse_frame(text, event.frame, error, name);
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) return error = name + ": '" + text + "' is not N:CODE", false;
    if (!parse_frame(text.substr(0, colon), event.frame, error, name)) return false;
    std::uint64_t code = 0;
    if (!parse_number(text.substr(colon + 1), 16, 0xFF, code))
        return error =
                   name + ": '" + text.substr(colon + 1) + "' is not a scan code (00 to FF, hex)",
               false;
    event.code = static_cast<std::uint8_t>(code);
    return true;
}

// The key events in their command-line order, across the three options.
bool take_key_events(const CLI::App& app, const KeyOption& esc, const KeyOption& release,
                     const KeyOption& key, std::vector<KeyEvent>& keys, std::string& error) {
    // One read position per option. parse_order() names the option for each use but not its value,
    // so the k-th mention of an option is paired with its k-th value. For --key-at 5:1e --esc-at 9
    // --key-at 7:9e the events come out as key 5, Esc 9, key 7: as typed, not sorted by frame.
    std::size_t next[3] = {0, 0, 0};
    const KeyOption* options[3] = {&esc, &release, &key};
    for (const CLI::Option* given : app.parse_order())
        for (int k = 0; k < 3; ++k) {
            if (given != options[k]->option) continue;
            KeyEvent event;
            if (!parse_key_event(*options[k], (*options[k]->values)[next[k]++], event, error))
                return false;
            keys.push_back(event);
        }
    return true;
}

}  // namespace

// Works in two stages: CLI11 collects the arguments, mostly as text, then the helpers above
// convert and cross-check them, stopping at the first failure. Without a result, help tells run()
// what to do: true means usage goes to standard output and counts as success, false means error is
// reported with usage after it.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error,
                                     std::string& usage, bool& help) {
    CLI::App app{"Plays the show on a deterministic virtual PC and records what it showed.",
                 program};
    Options options;
    std::vector<std::string> esc_at, release_at, key_at;
    app.add_option("--hashes", options.hashes,
                   "write 'FRAME SCREEN DAC' per frame (XXH64 hashes), - for standard output")
        ->type_name("FILE");
    app.add_option("--opl-log", options.opl_log, "write 'RR VV' per OPL register write")
        ->type_name("FILE");
    app.add_option("--dump-font", options.dump_font,
                   "write the 4096-byte character set and exit without playing")
        ->type_name("FILE");
    // One value per use, each use kept: the help shows "N", not "N ...".
    const auto repeatable = [](CLI::Option* option, const char* value) {
        // expected(1) alone would make CLI11 refuse a second use of the option; TakeAll keeps
        // every value instead.
        return option->type_name(value)->expected(1)->multi_option_policy(
            CLI::MultiOptionPolicy::TakeAll);
    };
    auto* esc = repeatable(
        app.add_option(
            "--esc-at", esc_at,
            "Esc pressed (01h) at the start of frame N; 0: held from start-up; repeatable"),
        "N");
    auto* release =
        repeatable(app.add_option("--release-at", release_at,
                                  "Esc released (81h) at the start of frame N; repeatable"),
                   "N");
    auto* key =
        repeatable(app.add_option("--key-at", key_at,
                                  "scan code CODE (hex) at the start of frame N; repeatable"),
                   "N:CODE");
    // Kept as text rather than bound to numbers, so that the parsers above decide what is accepted
    // and word the messages.
    std::string scale_text, rate_text, fps_text, every_text;
    std::vector<std::string> frame_numbers;
    app.add_option("--video", options.video,
                   "the show as video: .mkv (FFV1 + FLAC, lossless) or .mp4 (H.264 + AAC)")
        ->type_name("FILE");
    app.add_option(
           "--audio", options.audio,
           "the drone as 16-bit mono WAV, " + std::to_string(FmChip::rate_hz) + " Hz unless --rate")
        ->type_name("FILE");
    // The bounds in this help text, like those of --fps and --scale, are written out by hand and
    // have to be changed together with the checks.
    auto* rate = app.add_option("--rate", rate_text, "sample rate of --audio, 8000 to 192000")
                     ->type_name("HZ");
    app.add_option("--frames", options.frames,
                   "one PNG per frame in this folder (frame-00001.png, ...)")
        ->type_name("DIR");
    auto* every =
        app.add_option("--frames-every", every_text, "with --frames: frames 1, K+1, 2K+1, ...")
            ->type_name("K");
    auto* frame = repeatable(
        app.add_option("--frame", frame_numbers, "with --frames: this frame; repeatable"), "N");
    auto* scale =
        app.add_option(
               "--scale", scale_text,
               "whole-number scale per axis, 1 to 16 (.mp4 5x6, .mkv and PNG 1x1 unless set)")
            ->type_name("WxH");
    auto* fps =
        app.add_option("--fps", fps_text,
                       "video at this fixed rate (1 to 240), e.g. 60; default: the show's 70.0863")
            ->type_name("N");
    std::string from_text, to_text;
    auto* from = app.add_option("--from", from_text,
                                "every capture starts at this frame or time (1, 62.5, 62s, 1:02.5)")
                     ->type_name("WHEN");
    auto* to =
        app.add_option("--to", to_text, "every capture ends with this frame or time, included")
            ->type_name("WHEN");
    std::string jobs_text, budget_text;
    auto* jobs = app.add_option("--jobs", jobs_text,
                                "at most N encoder threads (1 to " + std::to_string(max_jobs) +
                                    "; default: one per core); an .mp4's bytes follow N")
                     ->type_name("N");
    auto* budget = app.add_option("--memory-budget", budget_text,
                                  "what the video encoders may hold, e.g. 512M or 2G (default "
                                  "1G); an .mp4's bytes follow it")
                       ->type_name("SIZE");
    app.add_flag("--quiet", options.quiet, "no progress line");
    app.set_version_flag("--version", std::string(vz::version), "print the release and exit");
    // Without this, an option bound to a vector could take the words after its value as more
    // values. take_key_events() relies on one value per use, and a stray word should end up among
    // the extras.
    frame->allow_extra_args(false);
    esc->allow_extra_args(false);
    release->allow_extra_args(false);
    key->allow_extra_args(false);
    app.allow_extras();  // reported below, in the order given
    // Made before parsing, so that it is filled in on the error paths too.
    usage = app.help();
    help = false;

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 pops from the back
    // The help and version exceptions derive from ParseError in CLI11, so their handlers must
    // stand before it; otherwise --help would be reported as an error.
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        help = true;
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        help = true;
        // The version takes the place of the help text and uses the same route out through run().
        usage = std::string(program) + " " + vz::version + "\n";
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        error = "not expected:";
        for (const std::string& arg : extra) error += " " + arg;
        return std::nullopt;
    }

    if (!parse_capture_options(options, rate_text, fps_text, every_text, scale_text, frame_numbers,
                               *rate, *fps, *every, *frame, *scale, error))
        return std::nullopt;

    if (!parse_machine_options(options, jobs_text, budget_text, *jobs, *budget, error))
        return std::nullopt;

    if (!parse_clip(*from, from_text, *to, to_text, options.clip, error)) return std::nullopt;

    // 81h is the release of 01h: the same code with the top bit set. The 0 for --key-at makes
    // parse_key_event() read the code from each value. This runs before the check below, which
    // looks at options.keys.
    if (!take_key_events(app, {esc, &esc_at, 0x01}, {release, &release_at, 0x81}, {key, &key_at, 0},
                         options.keys, error))
        return std::nullopt;
    // The font dump plays nothing, so it takes nothing that needs the show.
    if (options.dump_font &&
        (options.hashes || options.opl_log || options.video || options.audio || options.frames ||
         !options.keys.empty() || from->count() > 0 || to->count() > 0)) {
        // run() writes the font to the first resolved target, and check_targets() resolves
        // --hashes and --opl-log ahead of --dump-font, so letting them through would send the font
        // to the wrong file. --from and --to are counted rather than compared, so even a clip that
        // spans the whole show is refused.
        error = "--dump-font plays nothing: it takes no capture, key or clip option";
        return std::nullopt;
    }
    return options;
}

}  // namespace vz::record
