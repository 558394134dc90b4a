#include "record/recorder.h"

#include <CLI/CLI.hpp>
#include <xxhash.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/output_file.h"
#include "driver/demo.h"

namespace vz::record {

namespace {

constexpr const char* program = "vozizora-record";

// Parses a whole string as an unsigned number in `base`, no sign, no spaces.
bool parse_number(const std::string& text, int base, std::uint64_t limit, std::uint64_t& out) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc{} && ptr == end && out <= limit;
}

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

using capture::OutputFile;

void write_hash_line(std::FILE* out, std::uint32_t frame, const Surface& screen,
                     const HeadlessPc::Dac& dac) {
    const auto screen_hash = static_cast<unsigned long long>(XXH64(screen.data(), screen.size(), 0));
    const auto dac_hash = static_cast<unsigned long long>(XXH64(dac.data(), dac.size(), 0));
    std::fprintf(out, "%u %016llx %016llx\n", frame, screen_hash, dac_hash);
}

}  // namespace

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
    auto* esc = app.add_option("--esc-at", esc_at, "Esc pressed (01h) at the start of frame N; 0: held from start-up")
                    ->type_name("N")->take_all()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* release = app.add_option("--release-at", release_at, "Esc released (81h) at the start of frame N")
                        ->type_name("N")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* key = app.add_option("--key-at", key_at, "scan code CODE (hex) at the start of frame N; repeatable")
                    ->type_name("N:CODE")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    esc->allow_extra_args(false);
    release->allow_extra_args(false);
    key->allow_extra_args(false);
    usage = app.help();
    help = false;

    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 pops from the back
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        help = true;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }

    // Key events keep their command-line order, across the three options.
    std::size_t next_esc = 0, next_release = 0, next_key = 0;
    for (const CLI::Option* option : app.parse_order()) {
        KeyEvent event;
        if (option == esc) {
            if (!parse_frame(esc_at[next_esc++], event.frame, error, "--esc-at")) return std::nullopt;
            event.code = 0x01;
        } else if (option == release) {
            if (!parse_frame(release_at[next_release++], event.frame, error, "--release-at"))
                return std::nullopt;
            event.code = 0x81;
        } else if (option == key) {
            const std::string& text = key_at[next_key++];
            const auto colon = text.find(':');
            std::uint64_t code = 0;
            if (colon == std::string::npos) {
                error = "--key-at: '" + text + "' is not N:CODE";
                return std::nullopt;
            }
            if (!parse_frame(text.substr(0, colon), event.frame, error, "--key-at"))
                return std::nullopt;
            if (!parse_number(text.substr(colon + 1), 16, 0xFF, code)) {
                error = "--key-at: '" + text.substr(colon + 1) + "' is not a scan code (00 to FF, hex)";
                return std::nullopt;
            }
            event.code = static_cast<std::uint8_t>(code);
        } else {
            continue;
        }
        options.keys.push_back(event);
    }
    return options;
}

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
        OutputFile font;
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
    OutputFile hashes, opl_log;
    if ((options->hashes && !hashes.open(*options->hashes, error)) ||
        (options->opl_log && !opl_log.open(*options->opl_log, error))) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    if (options->hashes) {
        std::FILE* out = hashes.get();
        pc->set_observer([out](std::uint32_t frame, const Surface& screen, const HeadlessPc::Dac& dac) {
            write_hash_line(out, frame, screen, dac);
        });
    }
    pc->set_text_output(stdout);

    auto show = std::make_unique<Show>(*pc);
    demo_main(*show);

    if (options->opl_log) {
        for (const auto& [reg, value] : pc->register_writes())
            std::fprintf(opl_log.get(), "%02x %02x\n", reg, value);
    }
    bool written = true;
    if (options->hashes) written = hashes.finish(error) && written;
    if (written && options->opl_log) written = opl_log.finish(error);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    return pc->exit_status().value_or(0);
}

}  // namespace vz::record
