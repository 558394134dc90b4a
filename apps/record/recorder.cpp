#include "record/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "capture/capture_error.h"
#include "capture/frame_images.h"
#include "capture/hash_list.h"
#include "capture/pipeline.h"
#include "capture/video_settings.h"
#include "driver/demo.h"
#include "files/output_file.h"
#include "files/output_target.h"
#include "record/media_loader.h"
#include "record/process.h"
#include "record/progress_line.h"

namespace vz::record {

namespace {

void report(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

// An output the command line names, with where it leads.
struct NamedTarget {
    const char* option;
    files::OutputTarget target;
};

// Every output is resolved before anything is written or played: a name that
// leads nowhere writable, standard output when it is closed, and two outputs
// that would replace or mix each other's data are refused.
bool check_targets(const Options& options, bool stdout_closed, std::vector<NamedTarget>& targets,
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
        if (stdout_closed && target->standard_output())
            return error = std::string(option) + ": cannot write standard output: it is closed",
                   false;
        for (const NamedTarget& earlier : targets)
            if (files::same_destination(earlier.target, *target))
                return error =
                           std::string(earlier.option) + " and " + option +
                           " would both write to " +
                           (target->standard_output() ? std::string("standard output") : **name),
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
                               *options.frames,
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
    int signal = 0;
};

// Opens the sinks of every capture the options ask for; throws CaptureError
// naming the first output that cannot be opened.
std::vector<std::unique_ptr<capture::FrameSink>> open_sinks(const Options& options) {
    std::vector<std::unique_ptr<capture::FrameSink>> sinks;
    if (options.hashes) {
        auto list = std::make_unique<capture::HashList>();
        list->open(*options.hashes);
        sinks.push_back(std::move(list));
    }
    if (options.frames) {
        auto images = std::make_unique<capture::FrameImages>(
            *options.frames, options.frame_choice, options.scale.value_or(capture::Scale{}));
        images->open();
        if (images->holds_frames())
            report("warning: " + *options.frames +
                   " holds frames of an earlier run; frames of this one replace "
                   "those of the same number");
        sinks.push_back(std::move(images));
    }
    if (!options.audio && !options.video) return sinks;
    std::string error;
    const capture::MediaModule* media = load_media_module(error);
    if (media == nullptr) throw capture::CaptureError(error);
    if (options.audio) {
        auto sound = media->open_sound(*options.audio, options.rate, error);
        if (!sound) throw capture::CaptureError(error);
        sinks.push_back(std::move(sound));
    }
    if (options.video) {
        const capture::VideoSettings settings{
            *options.video,
            options.scale.value_or(capture::default_video_scale(
                capture::container_for(*options.video).value_or(capture::Container::matroska))),
            options.fps};
        auto video = media->open_video(settings, error);
        if (!video) throw capture::CaptureError(error);
        sinks.push_back(std::move(video));
    }
    return sinks;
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
        [] { return interruption() != 0; });
    try {
        auto show = std::make_unique<Show>(pc);
        demo_main(*show);
    } catch (const capture::CaptureStopped&) {
        pipeline.abandon();
        progress.reset();
        return {0, interruption()};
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
    std::fputs(pc.printed().c_str(), console);
    std::fflush(console);
    for (const std::string& failure : failures) report(failure);
    if (!failures.empty()) return {2, 0};
    return {pc.exit_status().value_or(0), 0};
}

}  // namespace

int run(int argc, char** argv) {
    const bool stdout_closed = reopen_closed_standard_streams();
    watch_signals();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error, usage;
    bool help = false;
    const std::optional<Options> options = parse_options(args, error, usage, help);
    if (!options) {
        if (help) {
            std::fputs(usage.c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        }
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage.c_str());
        return 2;
    }
    std::vector<NamedTarget> targets;
    if (!check_targets(*options, stdout_closed, targets, error)) return report(error), 2;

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
