// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/recorder.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "capture/capture_error.h"
#include "capture/frame_images.h"
#include "capture/hash_list.h"
#include "capture/pipeline.h"
#include "capture/png_file.h"
#include "capture/video_settings.h"
#include "driver/demo.h"
#include "files/output_file.h"
#include "files/output_target.h"
#include "files/shown_name.h"
#include "record/media_loader.h"
#include "record/process.h"
#include "record/progress_line.h"

namespace vz::record {

namespace {

// One line on standard error: any control byte a message still holds is
// escaped, so nothing it names can break the line or drive the terminal.
void report(const std::string& message) {
    std::string line = std::string(program) + ": ";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte != 0x7f) {
            line += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
        line += escaped;
    }
    line += '\n';
    (void)write_console(stderr, line);
}

const char* stream_name(int fd) {
    return fd == STDERR_FILENO ? "standard error" : "standard output";
}

// Whether `base` is the name of a frame the capture will write.
bool frame_file(const std::string& base, const capture::FrameChoice& choice) {
    if (!base.starts_with("frame-") || !base.ends_with(".png")) return false;
    std::uint32_t n = 0;
    const char* first = base.data() + 6;
    const char* last = base.data() + base.size() - 4;
    const auto [end, ec] = std::from_chars(first, last, n);
    return ec == std::errc{} && end == last && n > 0 && capture::png_frame_name(n) == base &&
           choice.wants(n);
}

// An output the command line names, with where it leads.
struct NamedTarget {
    const char* option;
    files::OutputTarget target;
};

// Every output is resolved before anything is written or played: a name that
// leads nowhere writable, standard output when it is closed, and two outputs
// that would replace or mix each other's data are refused.
bool check_targets(const Options& options, ClosedStreams closed, std::vector<NamedTarget>& targets,
                   std::string& error) {
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"--hashes", &options.hashes},       {"--opl-log", &options.opl_log},
        {"--dump-font", &options.dump_font}, {"--audio", &options.audio},
        {"--video", &options.video},
    };
    for (const auto& [option, name] : named) {
        if (!*name) continue;
        std::optional<files::OutputTarget> target;
        try {
            target = files::resolve_output(**name);
        } catch (const capture::CaptureError& e) {
            return error = std::string(option) + ": " + e.what(), false;
        }
        if (target->kind == files::TargetKind::descriptor && closed.closed(target->descriptor))
            return error = std::string(option) + ": cannot write " +
                           stream_name(target->descriptor) + ": it is closed",
                   false;
        for (const NamedTarget& earlier : targets)
            if (files::same_destination(earlier.target, *target))
                return error = std::string(earlier.option) + " and " + option +
                               " would both write to " +
                               (target->standard_output() ? std::string("standard output")
                                                          : files::shown_name(**name)),
                       false;
        targets.push_back({option, *target});
    }
    if (options.frames) {
        std::error_code failed;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(
            std::filesystem::absolute(*options.frames, failed), failed);
        for (const NamedTarget& earlier : targets)
            if (!failed && earlier.target.kind == files::TargetKind::regular &&
                earlier.target.path == folder)
                return error = std::string(earlier.option) + " and --frames would both use " +
                               files::shown_name(*options.frames),
                       false;
        // An output among the frames: a frame would replace it, or it a frame.
        struct stat info {};
        if (stat(options.frames->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            for (const NamedTarget& earlier : targets)
                if (earlier.target.kind == files::TargetKind::regular &&
                    earlier.target.folder_device == info.st_dev &&
                    earlier.target.folder_inode == info.st_ino &&
                    frame_file(earlier.target.base, options.frame_choice))
                    return error = std::string(earlier.option) + " and --frames would both write " +
                                   files::shown_name(earlier.target.name),
                           false;
    }
    return true;
}

int dump_font(HeadlessPc& pc, const files::OutputTarget& target) {
    try {
        files::OutputFile font;
        font.open(target);
        const auto glyphs = pc.system_font();
        errno = 0;
        if (std::fwrite(glyphs.data(), 1, glyphs.size(), font.get()) != glyphs.size())
            font.fail(errno);
        font.finish();
        return 0;
    } catch (const capture::CaptureError& e) {
        report(e.what());
        return 2;
    }
}

// What the capture came to: an exit status, or the signal that stopped it.
struct Outcome {
    int status = 0;
    // When this is not 0 it decides, and status is ignored.
    int signal = 0;
};

// A capture as the clip asked for: the whole show's as it is.
std::unique_ptr<capture::FrameSink> clipped(std::unique_ptr<capture::FrameSink> sink,
                                            const Options& options,
                                            capture::ClipSink::Numbers numbers) {
    if (options.clip.first == 1 && options.clip.last == show_frames) return sink;
    return std::make_unique<capture::ClipSink>(std::move(sink), options.clip, numbers);
}

// Opens the sinks of every capture the options ask for; throws CaptureError
// naming the first output that cannot be opened.
std::vector<std::unique_ptr<capture::FrameSink>> open_sinks(const Options& options) {
    std::vector<std::unique_ptr<capture::FrameSink>> sinks;
    if (options.hashes) {
        auto list = std::make_unique<capture::HashList>();
        list->open(*options.hashes);
        sinks.push_back(clipped(std::move(list), options, capture::ClipSink::Numbers::show));
    }
    if (options.frames) {
        auto images = std::make_unique<capture::FrameImages>(
            *options.frames, options.frame_choice, options.scale.value_or(capture::Scale{}),
            options.jobs);
        images->open();
        if (images->holds_frames())
            report("warning: " + files::shown_name(*options.frames) +
                   " holds frames of an earlier run; frames of this one replace "
                   "those of the same number");
        sinks.push_back(clipped(std::move(images), options, capture::ClipSink::Numbers::show));
    }
    if (!options.audio && !options.video) return sinks;
    std::string error;
    const capture::MediaModule* media = load_media_module(error);
    if (media == nullptr) throw capture::CaptureError(error);
    if (options.audio) {
        auto sound = media->open_sound(*options.audio, options.rate, error);
        if (!sound) throw capture::CaptureError(error);
        sinks.push_back(clipped(std::move(sound), options, capture::ClipSink::Numbers::clip));
    }
    if (options.video) {
        const capture::VideoSettings settings{
            *options.video,
            options.scale.value_or(capture::default_video_scale(
                capture::container_for(*options.video).value_or(capture::Container::matroska))),
            options.fps, options.memory_budget, options.jobs};
        auto video = media->open_video(settings, error);
        if (!video) throw capture::CaptureError(error);
        sinks.push_back(clipped(std::move(video), options, capture::ClipSink::Numbers::clip));
    }
    return sinks;
}

// The drone on a thread of its own only where the jobs leave room for it.
capture::Pipeline::SoundThread sound_thread(int jobs) {
    if (jobs == 0) return capture::Pipeline::SoundThread::by_cores;
    return jobs > 2 ? capture::Pipeline::SoundThread::own : capture::Pipeline::SoundThread::capture;
}

// Opens every output, plays the show beside the capture and completes the
// outputs. Returns before any of them is destroyed only when it is done with
// them, so an interrupted capture has removed its temporaries on return.
Outcome capture_show(const Options& options, HeadlessPc& pc, bool stdout_carries_output) {
    std::vector<std::unique_ptr<capture::FrameSink>> sinks;
    files::OutputFile opl_log;
    try {
        sinks = open_sinks(options);
        if (options.opl_log) opl_log.open(*options.opl_log);
    } catch (const capture::CaptureError& e) {
        if (interruption() != 0) return {0, interruption()};
        report(e.what());
        return {2, 0};
    }
    if (interruption() != 0) return {0, interruption()};

    std::optional<ProgressLine> progress;
    if (!options.quiet && isatty(STDERR_FILENO)) progress.emplace();
    capture::Pipeline pipeline(
        pc, std::move(sinks),
        [&progress](std::uint32_t frame) {
            if (progress) progress->update(frame);
        },
        [] { return interruption() != 0; }, sound_thread(options.jobs));
    try {
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
    } catch (const capture::CaptureStopped&) {
        pipeline.abandon();
        progress.reset();
        return {0, interruption()};
    }
    if (pc.frames() < options.clip.first) {
        // Esc ended the show before the clip: nothing of it is put in place.
        pipeline.abandon();
        progress.reset();
        report("--from: the show ended at frame " + std::to_string(pc.frames()) +
               ", before frame " + std::to_string(options.clip.first));
        return {2, 0};
    }
    std::vector<std::string> failures = pipeline.finish();
    progress.reset();
    if (interruption() != 0) return {0, interruption()};

    if (options.opl_log) {
        try {
            for (const auto& [reg, value] : pc.register_writes())
                std::fprintf(opl_log.get(), "%02x %02x\n", reg, value);
            opl_log.finish();
        } catch (const capture::CaptureError& e) {
            failures.push_back(e.what());
        }
    }
    // What the show printed comes after its frames, as it did on the screen;
    // when standard output carries a capture, it goes to standard error.
    std::FILE* console = stdout_carries_output ? stderr : stdout;
    if (const int cause = write_console(console, pc.printed()))
        failures.push_back(std::string("cannot write ") +
                           stream_name(console == stderr ? STDERR_FILENO : STDOUT_FILENO) + ": " +
                           std::strerror(cause));
    for (const std::string& failure : failures) report(failure);
    if (!failures.empty()) return {2, 0};
    return {pc.exit_status().value_or(0), 0};
}

}  // namespace

int run(int argc, char** argv) {
    const ClosedStreams closed = reopen_closed_standard_streams();
    watch_signals();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error, usage;
    bool help = false;
    const std::optional<Options> options = parse_options(args, error, usage, help);
    if (!options) {
        if (help) {
            const int cause = write_console(stdout, usage);
            if (cause == 0) return 0;
            report(std::string("cannot write standard output: ") + std::strerror(cause));
            return 2;
        }
        (void)write_console(stderr, std::string(program) + ": " + error + "\n" + usage);
        return 2;
    }
    std::vector<NamedTarget> targets;
    if (!check_targets(*options, closed, targets, error)) return report(error), 2;

    Outcome outcome;
    {
        auto pc = std::make_unique<HeadlessPc>(options->keys);
        if (options->dump_font) return dump_font(*pc, targets.front().target);
        bool stdout_carries_output = false;
        for (const NamedTarget& named : targets)
            stdout_carries_output = stdout_carries_output || named.target.standard_output();
        outcome = capture_show(*options, *pc, stdout_carries_output);
    }
    if (outcome.signal != 0) {
        report("interrupted");
        end_by(outcome.signal);
    }
    return outcome.status;
}

}  // namespace vz::record
