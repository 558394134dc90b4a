// Every surface-wide kernel of the show beside its plain reference and beside
// the floor of a pass (a memcpy of one surface), all in one run, then the whole
// show on the headless PC. Prints one table: time per call, and each time as a
// multiple of the memcpy floor, so that figures compare from machine to machine.
//
//   vozizora_bench [--recorder PATH] [benchmark options]
//
// With --recorder, also times `PATH --hashes -` (its output discarded) and reports its peak
// resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/headless.h"
#include "vector/dot_cloud.h"

namespace vz {
namespace {

// Pictures a pass meets in the show: a dense height field, a greetings frame
// (mostly black with captions and dots), and noise.
struct Scene {
    LightMap light_map{};
    Raster raster{};
    Surface screen{};
    Surface field{}, greetings{}, noise{};
    FieldState field_state{};
    Font font{};
    TextLayout layout{};

    Scene() {
        LightMapState state;
        build_light_map(light_map, state);
        raster.draw_target = &raster.field_surface;
        field_state.field_scale = 0.245f;
        render_field(field_state, raster);
        field = raster.field_surface;
        HeadlessPc pc;
        capture_font(font, pc);
        raster.draw_target = &greetings;
        set_double_layout(layout);
        layout.char_advance = 16;
        draw_text(raster, layout, font, "Papua-New-Guinea", 17610);
        set_normal_layout(layout);
        draw_text(raster, layout, font, "and all demoscene", 9610);
        std::mt19937 random(1);
        for (auto& p : noise) p = static_cast<std::uint8_t>(random());
        raster.draw_target = &raster.main_surface;
    }
};

Scene& scene() {
    static const auto instance = std::make_unique<Scene>();
    return *instance;
}

void done(benchmark::State& state, const void* p) {
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
    (void)state;
}

void floor_memcpy(benchmark::State& state) {
    auto& s = scene();
    for (auto _ : state) {
        std::memcpy(s.screen.data(), s.field.data(), surface_bytes);
        done(state, s.screen.data());
    }
}
BENCHMARK(floor_memcpy);

void floor_memset(benchmark::State& state) {
    auto& s = scene();
    for (auto _ : state) {
        std::memset(s.screen.data(), 0, surface_bytes);
        done(state, s.screen.data());
    }
}
BENCHMARK(floor_memset);

// A fresh copy of the picture before each pass, timed apart from the pass.
void blur(benchmark::State& state, void (*pass)(Surface&), Surface Scene::*picture) {
    auto& s = scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.screen = s.*picture;
        state.ResumeTiming();
        pass(s.screen);
        done(state, s.screen.data());
    }
}
BENCHMARK_CAPTURE(blur, production_field, blur_decay, &Scene::field);
BENCHMARK_CAPTURE(blur, reference_field, blur_decay_reference, &Scene::field);
BENCHMARK_CAPTURE(blur, production_greetings, blur_decay, &Scene::greetings);
BENCHMARK_CAPTURE(blur, reference_greetings, blur_decay_reference, &Scene::greetings);
BENCHMARK_CAPTURE(blur, production_noise, blur_decay, &Scene::noise);
BENCHMARK_CAPTURE(blur, reference_noise, blur_decay_reference, &Scene::noise);

// The field's simplest exact form, against which render_field's vector series
// must earn its lines: the sine once per column and the cosine once per row,
// then per pixel the same double addition and rounding as the walk's.
void render_field_per_column_row(FieldState& field, Raster& raster) {
    const double k = field.field_scale;
    const double amplitude = field.field_amplitude;
    // 1.5 * 2^52 added rounds to an integer, ties to even, as nearbyint does.
    constexpr double round_shift = 6755399441055744.0;
    double column_wave[surface_width];
    for (int x = 0; x < surface_width; ++x) column_wave[x] = std::sin(x * k) * amplitude;
    std::uint8_t* out = raster.draw_target->data();
    for (int y = 0; y < surface_height; ++y) {
        const double row_wave = std::cos(y * k) * amplitude;
        for (int x = 0; x < surface_width; ++x) {
            const double sum = (column_wave[x] + row_wave) + round_shift;
            out[y * surface_width + x] = static_cast<std::uint8_t>(127 + std::bit_cast<std::int64_t>(sum));
        }
    }
    raster.pen = out[surface_bytes - 1];
    field.value = static_cast<std::int16_t>(raster.pen - 127);
    field.column = surface_width - 1;
    field.row = surface_height - 1;
}

// It compares with render_field only if it draws the same.
bool per_column_row_form_is_exact() {
    auto a = std::make_unique<Raster>(), b = std::make_unique<Raster>();
    a->draw_target = &a->field_surface;
    b->draw_target = &b->field_surface;
    for (const float scale : {0.0f, 0.0035f, 0.245f, 1.0f, -2.5f, 3.9f}) {
        FieldState fa, fb;
        fa.field_scale = fb.field_scale = scale;
        render_field(fa, *a);
        render_field_per_column_row(fb, *b);
        if (a->field_surface != b->field_surface || a->pen != b->pen || fa.value != fb.value) return false;
    }
    return true;
}

template <void (*kernel)(FieldState&, Raster&)>
void field(benchmark::State& state) {
    auto& s = scene();
    s.raster.draw_target = &s.screen;
    for (auto _ : state) {
        kernel(s.field_state, s.raster);
        done(state, s.screen.data());
    }
}
BENCHMARK(field<render_field>);
BENCHMARK(field<render_field_reference>);
BENCHMARK(field<render_field_per_column_row>);

template <void (*kernel)(BumpState&, GradientVariant, const Surface&, const LightMap&, Surface&)>
void shade(benchmark::State& state) {
    auto& s = scene();
    BumpState bump;
    const auto variant = static_cast<GradientVariant>(state.range(0));
    for (auto _ : state) {
        kernel(bump, variant, s.field, s.light_map, s.screen);
        done(state, s.screen.data());
    }
}
BENCHMARK(shade<bump_shade>)->DenseRange(0, 3);
BENCHMARK(shade<bump_shade_reference>)->DenseRange(0, 3);

// The light-map index of every shaded pixel of the field, read back from the
// reference shader through two maps that hold each index's low and high byte.
std::vector<std::uint16_t> shade_indices(GradientVariant variant) {
    auto& s = scene();
    auto low = std::make_unique<LightMap>(), high = std::make_unique<LightMap>();
    for (int i = 0; i < 65536; ++i) {
        (*low)[i] = static_cast<std::uint8_t>(i);
        (*high)[i] = static_cast<std::uint8_t>(i >> 8);
    }
    Surface low_bytes{}, high_bytes{};
    BumpState bump;
    bump_shade_reference(bump, variant, s.field, *low, low_bytes);
    bump_shade_reference(bump, variant, s.field, *high, high_bytes);
    std::vector<std::uint16_t> indices;
    for (int o = surface_width; o < surface_bytes - surface_width; ++o)
        indices.push_back(static_cast<std::uint16_t>(high_bytes[o] << 8 | low_bytes[o]));
    return indices;
}

// The least any shader can do: the 63360 lookups alone, from indices already
// formed, four indices a load and eight entries a store. A shader that looks
// up every pixel cannot beat this, however its indices are formed.
void shade_lookups(benchmark::State& state) {
    auto& s = scene();
    const std::vector<std::uint16_t> indices = shade_indices(static_cast<GradientVariant>(state.range(0)));
    std::uint8_t* out = s.screen.data() + surface_width;
    for (auto _ : state) {
        for (std::size_t x = 0; x < indices.size(); x += 8) {
            std::uint64_t a, b, v = 0;
            std::memcpy(&a, &indices[x], 8);
            std::memcpy(&b, &indices[x + 4], 8);
            for (int i = 0; i < 4; ++i) v |= std::uint64_t{s.light_map[(a >> (16 * i)) & 0xFFFF]} << (8 * i);
            for (int i = 0; i < 4; ++i) v |= std::uint64_t{s.light_map[(b >> (16 * i)) & 0xFFFF]} << (8 * i + 32);
            std::memcpy(out + x, &v, 8);
        }
        done(state, out);
    }
}
BENCHMARK(shade_lookups)->DenseRange(0, 3);

template <void (*kernel)(LightMap&, LightMapState&)>
void light_map(benchmark::State& state) {
    auto map = std::make_unique<LightMap>();
    for (auto _ : state) {
        LightMapState light;
        kernel(*map, light);
        done(state, map->data());
    }
}
BENCHMARK(light_map<build_light_map>);

template <void (*show)(const Raster&, Surface&), void (*clear)(Raster&)>
void present_clear(benchmark::State& state) {
    auto& s = scene();
    s.raster.draw_target = &s.raster.main_surface;
    for (auto _ : state) {
        show(s.raster, s.screen);
        clear(s.raster);
        done(state, s.screen.data());
    }
}
BENCHMARK(present_clear<present, clear_target>);
BENCHMARK(present_clear<present_reference, clear_target_reference>);

using TextKernel = void (*)(Raster&, const TextLayout&, const Font&, const char*, std::uint16_t);
template <TextKernel kernel>
void text(benchmark::State& state) {
    auto& s = scene();
    s.raster.draw_target = &s.raster.main_surface;
    TextLayout layout;
    const bool doubled = state.range(0) == 1;
    if (doubled) set_double_layout(layout);
    layout.char_advance = doubled ? 16 : 8;
    // A long caption: 20 double cells or 40 normal ones fill the surface's width.
    const char* caption = doubled ? "real demoscene monst" : "real demoscene monsters! Papua-New-Guin";
    for (auto _ : state) {
        kernel(s.raster, layout, s.font, caption, 32000);
        done(state, s.raster.main_surface.data());
    }
}
BENCHMARK(text<draw_text>)->DenseRange(0, 1);

template <void (*points)(SpinState&, Raster&, WarriorOutline&)>
void warrior(benchmark::State& state) {
    auto& s = scene();
    s.raster.draw_target = &s.raster.main_surface;
    SpinState spin;
    spin.spin_angle = 1.53f;
    LineState line;
    WarriorOutline outline{};
    for (auto _ : state) {
        points(spin, s.raster, outline);
        draw_warrior_lines(s.raster, line, outline);
        done(state, s.raster.main_surface.data());
    }
}
BENCHMARK(warrior<draw_warrior_points>);

void dot_cloud(benchmark::State& state) {
    auto& s = scene();
    s.raster.draw_target = &s.raster.main_surface;
    SpinState spin;
    for (auto _ : state) {
        draw_dot_cloud(spin, s.raster);
        done(state, s.raster.main_surface.data());
    }
}
BENCHMARK(dot_cloud);

// The whole show: all its frames on the headless PC.
enum class Watch { none, hashes };

void whole_show(benchmark::State& state, const Kernels& kernels, Watch watch) {
    for (auto _ : state) {
        HeadlessPc pc;
        std::uint64_t sum = 0;
        if (watch == Watch::hashes)
            pc.set_observer([&](std::uint32_t, const Surface& screen, const HeadlessPc::Dac& dac) {
                sum += XXH64(screen.data(), screen.size(), 0) ^ XXH64(dac.data(), dac.size(), 0);
            });
        auto show = std::make_unique<Show>(pc);
        show->kernels = kernels;
        demo_main(*show);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK_CAPTURE(whole_show, production, production_kernels, Watch::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_show, production_hashes, production_kernels, Watch::hashes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_show, reference, reference_kernels, Watch::none)->Unit(benchmark::kMillisecond);

// The show's surface-wide passes, counted once: each blur pass, field, shade,
// present and clear is one surface's worth of reading and writing.
struct PassCount {
    static inline long passes = 0;  // bench-only tally; the show itself keeps no globals
    static void clear(Raster& r) { ++passes, clear_target(r); }
    static void show(const Raster& r, Surface& s) { ++passes, present(r, s); }
    static void blur(Surface& s) { ++passes, blur_decay(s); }
    static void field(FieldState& f, Raster& r) { ++passes, render_field(f, r); }
    static void shade(BumpState& b, GradientVariant v, const Surface& h, const LightMap& l, Surface& s) {
        ++passes, bump_shade(b, v, h, l, s);
    }
};

long count_show_passes() {
    Kernels counting = production_kernels;
    counting.clear_target = PassCount::clear;
    counting.present = PassCount::show;
    counting.blur_decay = PassCount::blur;
    counting.render_field = PassCount::field;
    counting.bump_shade = PassCount::shade;
    HeadlessPc pc;
    auto show = std::make_unique<Show>(pc);
    show->kernels = counting;
    PassCount::passes = 0;
    demo_main(*show);
    return PassCount::passes;
}

// Collects every result for the table instead of printing them one by one.
class TableReporter final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    // The fastest repetition of each: on a shared machine the slow ones say
    // more about the neighbours than about the code.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double t = run.GetAdjustedRealTime() / unit(run);
            const auto [at, fresh] = seconds.emplace(run.benchmark_name(), t);
            if (!fresh) at->second = std::min(at->second, t);
        }
    }
    std::map<std::string, double> seconds;

private:
    static double unit(const Run& run) {
        return run.time_unit == benchmark::kMillisecond ? 1e3
               : run.time_unit == benchmark::kMicrosecond ? 1e6
                                                           : 1e9;
    }
};

struct Recorded {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

// Runs `recorder --hashes -`, its standard output discarded.
Recorded run_recorder(const char* recorder) {
    std::fflush(stdout);  // the child must not print this process's buffered table
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(recorder, recorder, "--hashes", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    Recorded result;
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.peak_kib = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

void print_table(const std::map<std::string, double>& t, long show_passes, const char* recorder) {
    const double floor = t.at("floor_memcpy");
    auto row = [&](const char* label, const std::string& production, const std::string& reference) {
        const double p = t.at(production);
        if (reference.empty()) {
            std::printf("%-34s %11.2f %11s %8.2f %9s %8s\n", label, p * 1e6, "", p / floor, "", "");
            return;
        }
        const double r = t.at(reference);
        std::printf("%-34s %11.2f %11.2f %8.2f %9.2f %7.1fx\n", label, p * 1e6, r * 1e6, p / floor,
                    r / floor, r / p);
    };
    std::printf("\n%-34s %11s %11s %8s %9s %8s\n", "kernel (per call)", "prod. us", "ref. us",
                "floor x", "ref. fl.x", "speedup");
    row("floor: memcpy 64000 bytes", "floor_memcpy", "");
    row("floor: memset 64000 bytes", "floor_memset", "");
    for (const char* picture : {"field", "greetings", "noise"}) {
        const std::string label = std::string("blur_decay, ") + picture;
        row(label.c_str(), std::string("blur/production_") + picture,
            std::string("blur/reference_") + picture);
    }
    row("render_field", "field<render_field>", "field<render_field_reference>");
    row("  per column and row instead", "field<render_field_per_column_row>", "");
    const char* variants[] = {"plain", "high_bytes", "split_x", "left_only"};
    for (int v = 0; v < 4; ++v) {
        const std::string label = std::string("bump_shade, ") + variants[v];
        row(label.c_str(), "shade<bump_shade>/" + std::to_string(v),
            "shade<bump_shade_reference>/" + std::to_string(v));
    }
    for (int v = 0; v < 4; ++v) {
        const std::string label = std::string("  its lookups alone, ") + variants[v];
        row(label.c_str(), "shade_lookups/" + std::to_string(v), "");
    }
    row("build_light_map (one version)", "light_map<build_light_map>", "");
    row("present + clear_target", "present_clear<present, clear_target>",
        "present_clear<present_reference, clear_target_reference>");
    row("draw_text, 40 normal cells", "text<draw_text>/0", "");
    row("draw_text, 20 double cells", "text<draw_text>/1", "");
    row("warrior points + lines", "warrior<draw_warrior_points>", "");
    row("draw_dot_cloud (its own reference)", "dot_cloud", "");

    const double show_floor = show_passes * floor;
    const std::string show_label = "whole show, " + std::to_string(show_frames) + " frames";
    std::printf("\n%-34s %11s %11s %8s\n", show_label.c_str(), "ms", "frames/s",
                "floor x");
    auto show_row = [&](const char* label, double seconds) {
        std::printf("%-34s %11.1f %11.0f %8.2f\n", label, seconds * 1e3, show_frames / seconds,
                    seconds / show_floor);
    };
    show_row("no observer", t.at("whole_show/production"));
    show_row("hashes in the show's thread", t.at("whole_show/production_hashes"));
    show_row("plain reference kernels", t.at("whole_show/reference"));
    if (recorder) {
        // A whole process is noisier than an in-process loop: the median of
        // several runs, and the largest peak among them.
        constexpr int runs = 9;
        std::vector<Recorded> recorded;
        for (int i = 0; i < runs; ++i) recorded.push_back(run_recorder(recorder));
        std::sort(recorded.begin(), recorded.end(),
                  [](const Recorded& a, const Recorded& b) { return a.seconds < b.seconds; });
        Recorded r = recorded[runs / 2];
        for (const Recorded& each : recorded) {
            r.peak_kib = std::max(r.peak_kib, each.peak_kib);
            if (each.status != 0) r.status = each.status;
        }
        if (r.status == 0) {
            show_row("vozizora-record --hashes (median of 9)", r.seconds);
            std::printf("%-34s %8.2fx\n", "  against no observer", r.seconds / t.at("whole_show/production"));
            std::printf("%-34s %8.1f MiB\n", "  its peak resident memory", r.peak_kib / 1024.0);
        } else {
            std::printf("%-34s failed (status %d)\n", "vozizora-record --hashes", r.status);
        }
    }
    std::printf("\nfloor of the show: %ld surface passes x memcpy = %.2f ms; "
                "reference show / production show = %.1fx\n",
                show_passes, show_floor * 1e3,
                t.at("whole_show/reference") / t.at("whole_show/production"));
}

}  // namespace
}  // namespace vz

int main(int argc, char** argv) {
    if (!vz::per_column_row_form_is_exact()) {
        std::fprintf(stderr, "render_field_per_column_row draws unlike render_field\n");
        return 1;
    }
    const char* recorder = nullptr;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--recorder") == 0 && i + 1 < argc)
            recorder = argv[++i];
        else
            args.push_back(argv[i]);
    }
    // Three repetitions of every figure unless told otherwise; the table takes
    // the fastest.
    char repetitions[] = "--benchmark_repetitions=3";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; }))
        args.insert(args.begin() + 1, repetitions);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    vz::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    try {
        vz::print_table(reporter.seconds, vz::count_show_passes(), recorder);
    } catch (const std::out_of_range&) {
        std::printf("(a filter left out rows of the table)\n");
    }
    benchmark::Shutdown();
    return 0;
}
