#include "record/recorder.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "capture/frame_images.h"
#include "capture/hash_list.h"
#include "capture/output_file.h"
#include "capture/pipeline.h"
#include "capture/video_settings.h"
#include "driver/demo.h"
#include "record/media_loader.h"
#include "record/progress_line.h"

namespace vz::record {

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error, usage;
    bool help = false;
    const std::optional<Options> options = parse_options(args, error, usage, help);
    if (!options) {
        if (help) {
            std::fputs(usage.c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), usage.c_str());
        return 2;
    }

    auto pc = std::make_unique<HeadlessPc>(options->keys);
    if (options->dump_font) {
        capture::OutputFile font;
        if (!font.open(*options->dump_font, error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 2;
        }
        const auto glyphs = pc->system_font();
        std::fwrite(glyphs.data(), 1, glyphs.size(), font.get());
        if (!font.finish(error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return 1;
        }
        return 0;
    }

    // Every output is opened before the show starts, so a bad path costs nothing.
    std::vector<std::unique_ptr<capture::FrameSink>> sinks;
    const auto fail = [&](int status) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return status;
    };
    if (options->hashes) {
        auto list = std::make_unique<capture::HashList>();
        if (!list->open(*options->hashes, error)) return fail(2);
        sinks.push_back(std::move(list));
    }
    capture::OutputFile opl_log;
    if (options->opl_log && !opl_log.open(*options->opl_log, error)) return fail(2);
    if (options->frames) {
        auto images = std::make_unique<capture::FrameImages>(*options->frames, options->frame_choice,
                                                              options->scale.value_or(capture::Scale{}));
        if (!images->open(error)) return fail(2);
        sinks.push_back(std::move(images));
    }
    const capture::MediaModule* media = nullptr;
    if ((options->audio || options->video) && (media = load_media_module(error)) == nullptr) return fail(2);
    if (options->audio) {
        auto sound = media->open_sound(*options->audio, options->rate, error);
        if (!sound) return fail(2);
        sinks.push_back(std::move(sound));
    }
    if (options->video) {
        const capture::VideoSettings settings{*options->video,
                                              options->scale.value_or(capture::Scale{5, 6}), options->fps};
        auto video = media->open_video(settings, error);
        if (!video) return fail(2);
        sinks.push_back(std::move(video));
    }

    std::optional<ProgressLine> progress;
    if (!options->quiet && isatty(STDERR_FILENO)) progress.emplace();
    capture::Pipeline pipeline(*pc, std::move(sinks), [&progress](std::uint32_t frame) {
        if (progress) progress->update(frame);
    });
    auto show = std::make_unique<Show>(*pc);
    demo_main(*show);
    const bool captured = pipeline.finish(error);
    progress.reset();

    // What the show printed comes after its frames, as it did on the screen.
    std::fputs(pc->printed().c_str(), stdout);
    std::fflush(stdout);
    if (!captured) return fail(2);
    if (options->opl_log) {
        for (const auto& [reg, value] : pc->register_writes())
            std::fprintf(opl_log.get(), "%02x %02x\n", reg, value);
        if (!opl_log.finish(error)) return fail(2);
    }
    return pc->exit_status().value_or(0);
}

}  // namespace vz::record
