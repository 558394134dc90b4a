// SPDX-License-Identifier: GPL-3.0-or-later
// Every surface-wide kernel of the show beside its plain reference, beside the
// floor of a pass (a memcpy of one surface) and beside the floor of its own
// unavoidable work, all in one run, then the whole show on the headless PC
// beside the sum of its kernels' floors. Prints one table: time per call, and
// each time as a multiple of the floors, so that figures compare from machine
// to machine. Beside blur_decay, the same pass in closed form (a method whose
// cost does not depend on the picture), checked equal to it on every pass of
// the show.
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
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blur_floor.h"
#include "driver/demo.h"
#include "driver/kernels.h"
#include "platform/headless.h"
#include "vector/dot_cloud.h"

namespace vz {
namespace {

// The kernels the show runs on this processor, under the operations' names.
const Kernels& chosen() { return kernels_for(chosen_isa()); }
void blur_decay(Surface& s) { chosen().soften_and_darken(s); }
void render_field(FieldState& f, Raster& r) { chosen().field_heights(f, r); }
void bump_shade(BumpState& b, GradientVariant v, const Surface& h, const LightMap& l, Surface& s) {
    chosen().light_heights(b, v, h, l, s);
}

// Pictures a pass meets in the show: a dense height field, a greetings frame
// (mostly black with captions and dots), and noise; and the show's own picture
// on which the blur took the most sweeps, filled in from a census of the show.
struct Scene {
    LightMap light_map{};
    Raster raster{};
    Surface screen{};
    Surface field{}, greetings{}, noise{}, worst{};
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

// One blur sweep (blur_floor.h) at 16, 32 and 64 bytes a vector; the table
// takes the fastest this CPU runs.
void floor_blur_sweep(benchmark::State& state) {
    auto& s = scene();
    const auto bytes = state.range(0);
    const bool runs = bytes == 16 || (bytes == 32 && isa_runs(Isa::avx2)) ||
                      (bytes == 64 && isa_runs(Isa::avx512));
    if (!runs) {
        state.SkipWithError("not on this CPU");
        return;
    }
    const auto sweep = bytes == 16   ? bench::blur_sweep_sse2
                       : bytes == 32 ? bench::blur_sweep_avx2
                                     : bench::blur_sweep_avx512;
    for (auto _ : state) {
        sweep(s.field, s.screen);
        done(state, s.screen.data());
    }
}
BENCHMARK(floor_blur_sweep)->Arg(16)->Arg(32)->Arg(64);

// The least a height field can do: every height the sum of its column's term
// and its row's, one byte addition and one store a vector.
[[gnu::always_inline]] inline void column_plus_row_body(const std::uint8_t* columns,
                                                        const std::uint8_t* rows,
                                                        std::uint8_t* out) {
    for (int y = 0; y < surface_height; ++y)
        for (int x = 0; x < surface_width; ++x)
            out[y * surface_width + x] = static_cast<std::uint8_t>(columns[x] + rows[y]);
}
void column_plus_row_sse2(const std::uint8_t* columns, const std::uint8_t* rows,
                          std::uint8_t* out) {
    column_plus_row_body(columns, rows, out);
}
[[gnu::target("avx2")]] void column_plus_row_avx2(const std::uint8_t* columns,
                                                  const std::uint8_t* rows, std::uint8_t* out) {
    column_plus_row_body(columns, rows, out);
}

void floor_column_plus_row(benchmark::State& state) {
    auto& s = scene();
    std::array<std::uint8_t, surface_width> columns;
    std::array<std::uint8_t, surface_height> rows;
    for (int x = 0; x < surface_width; ++x) columns[x] = s.field[x];
    for (int y = 0; y < surface_height; ++y) rows[y] = s.field[y * surface_width];
    const auto fill = isa_runs(Isa::avx2) ? column_plus_row_avx2 : column_plus_row_sse2;
    for (auto _ : state) {
        fill(columns.data(), rows.data(), s.screen.data());
        done(state, s.screen.data());
    }
}
BENCHMARK(floor_column_plus_row);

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
BENCHMARK_CAPTURE(blur, production_worst, blur_decay, &Scene::worst);
BENCHMARK_CAPTURE(blur, reference_worst, blur_decay_reference, &Scene::worst);

// The pass in closed form at 16, 32 or 64 bytes a vector, or nullptr where
// this CPU lacks the instructions.
using BlurPass = void (*)(Surface&);
// With dark_rows, the variant that stores rows of dark neighbours as 0.
BlurPass closed_form(int bytes, bool dark_rows = false) {
    if (bytes == 16)
        return dark_rows ? bench::blur_closed_form_dark_rows_sse2 : bench::blur_closed_form_sse2;
    if (bytes == 32 && isa_runs(Isa::avx2))
        return dark_rows ? bench::blur_closed_form_dark_rows_avx2 : bench::blur_closed_form_avx2;
    if (bytes == 64 && isa_runs(Isa::avx512))
        return dark_rows ? bench::blur_closed_form_dark_rows_avx512
                         : bench::blur_closed_form_avx512;
    return nullptr;
}

// The closed form on every picture at every width (the table takes the
// fastest width), and the variant that stores dark rows as 0 on a mostly dark
// picture and a lit one.
void blur_closed_form(benchmark::State& state, Surface Scene::*picture, bool dark_rows) {
    const BlurPass pass = closed_form(static_cast<int>(state.range(0)), dark_rows);
    if (pass == nullptr) {
        state.SkipWithError("not on this CPU");
        return;
    }
    blur(state, pass, picture);
}
BENCHMARK_CAPTURE(blur_closed_form, field, &Scene::field, false)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK_CAPTURE(blur_closed_form, greetings, &Scene::greetings, false)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK_CAPTURE(blur_closed_form, noise, &Scene::noise, false)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK_CAPTURE(blur_closed_form, worst, &Scene::worst, false)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK_CAPTURE(blur_closed_form, dark_rows_field, &Scene::field, true)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64);
BENCHMARK_CAPTURE(blur_closed_form, dark_rows_greetings, &Scene::greetings, true)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64);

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
            out[y * surface_width + x] =
                static_cast<std::uint8_t>(127 + std::bit_cast<std::int64_t>(sum));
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
        if (a->field_surface != b->field_surface || a->pen != b->pen || fa.value != fb.value)
            return false;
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
void look_up(const std::vector<std::uint16_t>& indices, const LightMap& light_map,
             std::uint8_t* out) {
    for (std::size_t x = 0; x < indices.size(); x += 8) {
        std::uint64_t a, b, v = 0;
        std::memcpy(&a, &indices[x], 8);
        std::memcpy(&b, &indices[x + 4], 8);
        for (int i = 0; i < 4; ++i)
            v |= std::uint64_t{light_map[(a >> (16 * i)) & 0xFFFF]} << (8 * i);
        for (int i = 0; i < 4; ++i)
            v |= std::uint64_t{light_map[(b >> (16 * i)) & 0xFFFF]} << (8 * i + 32);
        std::memcpy(out + x, &v, 8);
    }
}

void shade_lookups(benchmark::State& state) {
    auto& s = scene();
    const std::vector<std::uint16_t> indices =
        shade_indices(static_cast<GradientVariant>(state.range(0)));
    std::uint8_t* out = s.screen.data() + surface_width;
    for (auto _ : state) {
        look_up(indices, s.light_map, out);
        done(state, out);
    }
}
BENCHMARK(shade_lookups)->DenseRange(0, 3);

// The same lookups into a table of one entry (every index 0), which never
// misses a cache: as fast as the real table if the lookups are bound by their
// instructions rather than by the table's size.
void shade_lookups_one_entry(benchmark::State& state) {
    auto& s = scene();
    const std::vector<std::uint16_t> indices(shade_indices(GradientVariant::plain).size(), 0);
    std::uint8_t* out = s.screen.data() + surface_width;
    for (auto _ : state) {
        look_up(indices, s.light_map, out);
        done(state, out);
    }
}
BENCHMARK(shade_lookups_one_entry);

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
    const char* caption =
        doubled ? "real demoscene monst" : "real demoscene monsters! Papua-New-Guin";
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
BENCHMARK_CAPTURE(whole_show, production, chosen(), Watch::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_show, production_hashes, chosen(), Watch::hashes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_show, reference, reference_kernels, Watch::none)
    ->Unit(benchmark::kMillisecond);

// The show with its five surface-wide kernels doing nothing: what is left is
// the rest of its work (captions, dots, lines, the light map, the machine).
// The script's course does not depend on any pixel, so it plays every frame.
constexpr Kernels no_kernels{
    .zero_target = [](Raster&) {},
    .copy_target = [](const Raster&, Surface&) {},
    .soften_and_darken = [](Surface&) {},
    .field_heights = [](FieldState&, Raster&) {},
    .light_heights = [](BumpState&, GradientVariant, const Surface&, const LightMap&, Surface&) {},
};
BENCHMARK_CAPTURE(whole_show, no_kernels, no_kernels, Watch::none)->Unit(benchmark::kMillisecond);

// The show's calls of each surface-wide kernel (each one surface's worth of
// reading and writing), the time it spends in them, the blur's sweeps over all
// its passes, and the picture of the pass that took the most.
enum ShowKernel {
    clear_kernel,
    present_kernel,
    blur_kernel,
    field_kernel,
    shade_kernel,
    show_kernels
};

struct Census {
    std::array<long, show_kernels> calls{};
    std::array<double, show_kernels> seconds{};
    std::array<long, 4> shades_by_variant{};
    bench::BlurSweeps sweeps;       // over all the blur passes
    bench::BlurSweeps worst;        // the pass with the most vector sweeps
    std::uint32_t worst_frame = 0;  // frames begun before that pass
    bool exact = true;              // the counted blur left every picture as blur_decay did
    bool closed_form_exact = true;  // and so did the closed form at every width
    // The closed form on every blur pass at 16, 32 and 64 bytes, and the
    // cheaper of it and blur_decay pass by pass.
    std::array<double, 3> closed_form_seconds{}, cheaper_seconds{}, dark_rows_seconds{};
    double last_seconds = 0;          // the latest kernel call's time
    bool checking = false;            // count, check and time the closed form beside each blur pass
    double checked_blur_seconds = 0;  // blur_decay's time in that run
    Surface worst_picture{}, before{}, counted{};

    long passes() const {
        long n = 0;
        for (const long c : calls) n += c;
        return n;
    }
};

// The chosen kernels, each call counted and timed; every blur pass is
// repeated, untimed, on its own picture by the counting row code.
struct CensusKernels {
    static inline Census* census = nullptr;  // bench-only; the show itself keeps no globals
    static inline const HeadlessPc* pc = nullptr;

    template <class Call>
    static void timed(ShowKernel kernel, Call call) {
        ++census->calls[kernel];
        const auto start = std::chrono::steady_clock::now();
        call();
        census->last_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        census->seconds[kernel] += census->last_seconds;
    }
    static void clear(Raster& r) {
        timed(clear_kernel, [&] { clear_target(r); });
    }
    static void show(const Raster& r, Surface& s) {
        timed(present_kernel, [&] { present(r, s); });
    }
    static void field(FieldState& f, Raster& r) {
        timed(field_kernel, [&] { render_field(f, r); });
    }
    static void shade(BumpState& b, GradientVariant v, const Surface& h, const LightMap& l,
                      Surface& s) {
        ++census->shades_by_variant[static_cast<int>(v)];
        timed(shade_kernel, [&] { bump_shade(b, v, h, l, s); });
    }
    static void blur(Surface& s) {
        Census& c = *census;
        if (!c.checking) {
            timed(blur_kernel, [&] { blur_decay(s); });
            return;
        }
        c.before = s;
        timed(blur_kernel, [&] { blur_decay(s); });
        c.counted = c.before;
        const bench::BlurSweeps pass = bench::blur_decay_counted(c.counted);
        c.exact = c.exact && c.counted == s;
        const double kernel_seconds = c.last_seconds;
        for (int w = 0; w < 3; ++w)
            for (const bool dark_rows : {false, true})
                if (const BlurPass closed_pass = closed_form(16 << w, dark_rows)) {
                    c.counted = c.before;
                    const auto start = std::chrono::steady_clock::now();
                    closed_pass(c.counted);
                    const double closed =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                    if (dark_rows) {
                        c.dark_rows_seconds[w] += closed;
                    } else {
                        c.closed_form_seconds[w] += closed;
                        c.cheaper_seconds[w] += std::min(closed, kernel_seconds);
                    }
                    c.closed_form_exact = c.closed_form_exact && c.counted == s;
                }
        if (pass.vector_sweeps > c.worst.vector_sweeps) {
            c.worst = pass;
            c.worst_picture = c.before;
            c.worst_frame = pc->frames();
        }
        c.sweeps += pass;
    }
};

void play_census(Census& census) {
    CensusKernels::census = &census;
    const Kernels probes{
        .zero_target = CensusKernels::clear,
        .copy_target = CensusKernels::show,
        .soften_and_darken = CensusKernels::blur,
        .field_heights = CensusKernels::field,
        .light_heights = CensusKernels::shade,
    };
    HeadlessPc pc;
    CensusKernels::pc = &pc;
    auto show = std::make_unique<Show>(pc);
    show->kernels = probes;
    demo_main(*show);
    CensusKernels::census = nullptr;
    CensusKernels::pc = nullptr;
}

// One run that counts the blur's sweeps and checks and times the closed form
// beside every pass (their copies and passes in between would slow the
// kernels around them), then the kernels' times: the fastest of several runs
// that only time them. The counts are the same in each run.
std::unique_ptr<Census> take_census(int timing_runs) {
    auto checked = std::make_unique<Census>();
    checked->checking = true;
    play_census(*checked);
    checked->checked_blur_seconds = checked->seconds[blur_kernel];
    for (int run = 0; run < timing_runs; ++run) {
        auto timing = std::make_unique<Census>();
        play_census(*timing);
        for (int k = 0; k < show_kernels; ++k)
            checked->seconds[k] =
                run == 0 ? timing->seconds[k] : std::min(checked->seconds[k], timing->seconds[k]);
    }
    return checked;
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
        return run.time_unit == benchmark::kMillisecond   ? 1e3
               : run.time_unit == benchmark::kMicrosecond ? 1e6
                                                          : 1e9;
    }
};

struct Recorded {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

// Runs `recorder --hashes -`, its output discarded: the hashes on standard
// output and the show's ".done.", which goes to standard error when standard
// output carries a capture (a failure still shows in the exit status).
Recorded run_recorder(const char* recorder) {
    std::fflush(stdout);  // the child must not print this process's buffered table
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(recorder, recorder, "--hashes", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    Recorded result;
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.peak_kib = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// The blur's sweeps on each of the benchmark's pictures, counted on a copy.
struct SceneSweeps {
    const char* name;
    bench::BlurSweeps sweeps;
};

// Says where `got` first differs from what blur_decay left.
bool same_as_blur_decay(const char* what, const char* picture, const Surface& want,
                        const Surface& got) {
    if (want == got) return true;
    const auto at = std::mismatch(want.begin(), want.end(), got.begin());
    const auto o = at.first - want.begin();
    std::fprintf(stderr, "%s of %s: pixel (%ld, %ld) is %d, blur_decay left %d\n", what, picture,
                 long(o % surface_width), long(o / surface_width), *at.second, *at.first);
    return false;
}

// The counting row code must leave each picture as blur_decay does, or its
// counts would be of some other pass; and the closed form must, or its times
// would be of some other pass. A white picture has the largest sums.
bool count_scene_sweeps(std::vector<SceneSweeps>& counted) {
    auto& s = scene();
    const std::pair<const char*, Surface Scene::*> pictures[] = {{"field", &Scene::field},
                                                                 {"greetings", &Scene::greetings},
                                                                 {"noise", &Scene::noise},
                                                                 {"worst", &Scene::worst}};
    auto production = std::make_unique<Surface>(), other = std::make_unique<Surface>();
    auto white = std::make_unique<Surface>();
    white->fill(255);
    for (const auto& [name, picture] : pictures) {
        *production = *other = s.*picture;
        blur_decay(*production);
        counted.push_back({name, bench::blur_decay_counted(*other)});
        if (!same_as_blur_decay("counted blur", name, *production, *other)) return false;
    }
    std::vector<std::pair<const char*, const Surface*>> inputs{{"white", white.get()}};
    for (const auto& [name, picture] : pictures) inputs.push_back({name, &(s.*picture)});
    for (const auto& [name, input] : inputs)
        for (const int bytes : {16, 32, 64})
            for (const bool dark_rows : {false, true})
                if (const BlurPass pass = closed_form(bytes, dark_rows)) {
                    *production = *other = *input;
                    blur_decay(*production);
                    pass(*other);
                    const std::string what =
                        std::string(dark_rows ? "closed-form blur, dark rows as 0, "
                                              : "closed-form blur, ") +
                        std::to_string(bytes) + " bytes";
                    if (!same_as_blur_decay(what.c_str(), name, *production, *other)) return false;
                }
    return true;
}

void print_table(const std::map<std::string, double>& t, const Census& census,
                 const std::vector<SceneSweeps>& scene_sweeps, const char* recorder) {
    const double floor = t.at("floor_memcpy");
    // The fastest sweep among the widths this CPU ran.
    int sweep_bytes = 0;
    double sweep = 0;
    for (const int bytes : {16, 32, 64}) {
        const auto at = t.find("floor_blur_sweep/" + std::to_string(bytes));
        if (at != t.end() && (sweep_bytes == 0 || at->second < sweep))
            sweep_bytes = bytes, sweep = at->second;
    }
    if (sweep_bytes == 0) throw std::out_of_range("no blur sweep");
    auto row = [&](const std::string& label, const std::string& production,
                   const std::string& reference, double own_floor = 0) {
        const double p = t.at(production);
        char own[16] = "";
        if (own_floor > 0) std::snprintf(own, sizeof own, "%8.2f", p / own_floor);
        if (reference.empty()) {
            std::printf("%-36s %10.2f %10s %8.2f %9s %8s %s\n", label.c_str(), p * 1e6, "",
                        p / floor, "", "", own);
            return;
        }
        const double r = t.at(reference);
        std::printf("%-36s %10.2f %10.2f %8.2f %9.2f %7.1fx %s\n", label.c_str(), p * 1e6, r * 1e6,
                    p / floor, r / floor, r / p, own);
    };
    std::printf("\n%-36s %10s %10s %8s %9s %8s %8s\n", "kernel (per call)", "prod. us", "ref. us",
                "memcpy x", "ref. mc.x", "speedup", "own fl.x");
    row("floor: memcpy 64000 bytes", "floor_memcpy", "");
    row("floor: memset 64000 bytes", "floor_memset", "");
    for (const int bytes : {16, 32, 64}) {
        const std::string name = "floor_blur_sweep/" + std::to_string(bytes);
        const std::string label = "floor: one blur sweep, " + std::to_string(bytes) + " bytes" +
                                  (bytes == sweep_bytes ? " *" : "");
        if (t.count(name))
            row(label, name, "");
        else
            std::printf("%-36s %10s\n", label.c_str(), "not on this CPU");
    }
    row("floor: column + row bytes, stored", "floor_column_plus_row", "");
    for (const SceneSweeps& scene : scene_sweeps) {
        const std::string name = scene.name == std::string("worst")
                                     ? "the show's, frame " + std::to_string(census.worst_frame)
                                     : scene.name;
        row("blur_decay, " + name, std::string("blur/production_") + scene.name,
            std::string("blur/reference_") + scene.name, scene.sweeps.surface_sweeps() * sweep);
    }
    const double field_floor = t.at("floor_column_plus_row");
    row("render_field", "field<render_field>", "field<render_field_reference>", field_floor);
    row("  per column and row instead", "field<render_field_per_column_row>", "", field_floor);
    const char* variants[] = {"plain", "high_bytes", "split_x", "left_only"};
    for (int v = 0; v < 4; ++v)
        row(std::string("bump_shade, ") + variants[v], "shade<bump_shade>/" + std::to_string(v),
            "shade<bump_shade_reference>/" + std::to_string(v),
            t.at("shade_lookups/" + std::to_string(v)));
    for (int v = 0; v < 4; ++v)
        row(std::string("  its lookups alone, ") + variants[v],
            "shade_lookups/" + std::to_string(v), "");
    row("  the lookups in a one-entry table", "shade_lookups_one_entry", "");
    row("build_light_map (one version)", "light_map<build_light_map>", "");
    row("present + clear_target", "present_clear<present, clear_target>",
        "present_clear<present_reference, clear_target_reference>", floor + t.at("floor_memset"));
    row("draw_text, 40 normal cells", "text<draw_text>/0", "");
    row("draw_text, 20 double cells", "text<draw_text>/1", "");
    row("warrior points + lines", "warrior<draw_warrior_points>", "");
    row("draw_dot_cloud (its own reference)", "dot_cloud", "");
    std::printf("*: the fastest sweep this CPU runs, the blur's floor below\n");
    std::printf(
        "own fl.x: blur_decay over its sweeps (below) x one sweep; render_field over the column + "
        "row "
        "floor; bump_shade over its lookups alone; present + clear_target over memcpy + memset\n");
    constexpr int lookups = surface_bytes - 2 * surface_width;
    std::printf("a lookup: %.3f ns in the real table (plain), %.3f ns in a one-entry table\n",
                t.at("shade_lookups/0") / lookups * 1e9,
                t.at("shade_lookups_one_entry") / lookups * 1e9);

    // The blur's work in sweeps, on the pictures above and over the show.
    const double show_blur = census.seconds[blur_kernel] / census.calls[blur_kernel];
    std::printf("\n%-36s %10s %10s %10s %10s %10s %10s\n", "blur_decay's sweeps", "kernel us",
                "sweeps/lit", "lit share", "sweeps", "x 1 sweep", "x sweeps");
    auto sweep_row = [&](const std::string& label, double seconds, const bench::BlurSweeps& n) {
        std::printf("%-36s %10.2f %10.2f %9.1f%% %10.2f %10.2f %10.2f\n", label.c_str(),
                    seconds * 1e6, n.sweeps_per_lit_group(), 100 * n.lit_share(),
                    n.surface_sweeps(), seconds / sweep, seconds / (n.surface_sweeps() * sweep));
    };
    for (const SceneSweeps& scene : scene_sweeps) {
        const std::string name = scene.name == std::string("worst")
                                     ? "the show's, frame " + std::to_string(census.worst_frame)
                                     : scene.name;
        sweep_row(name, t.at(std::string("blur/production_") + scene.name), scene.sweeps);
    }
    sweep_row("the show's " + std::to_string(census.calls[blur_kernel]) + " passes, mean",
              show_blur, census.sweeps);
    std::printf(
        "sweeps/lit: a lit group's mean sweeps (groups weighted by their %d-byte vectors); sweeps: "
        "the "
        "pass's vectors swept, every dark one once, in sweeps of the surface; all counted with the "
        "sweeps "
        "alone, where blur_decay hands rows that do not settle within %d sweeps to the closed "
        "form\n",
        census.sweeps.vector_bytes, blur_avx512_max_sweeps);

    // The pass in closed form: the same work on every picture.
    int closed_bytes = 0;
    for (const int bytes : {16, 32, 64}) {
        const auto at = t.find("blur_closed_form/worst/" + std::to_string(bytes));
        if (at != t.end() && (closed_bytes == 0 || at->second < t.at("blur_closed_form/worst/" +
                                                                     std::to_string(closed_bytes))))
            closed_bytes = bytes;
    }
    const int closed_width = std::countr_zero(unsigned(closed_bytes / 16));
    std::printf("\n%-36s %10s %10s %10s %10s %10s %10s\n", "blur_decay in closed form", "kernel us",
                "16 bytes", "32 bytes", "64 bytes", "x 1 sweep", "x kernel");
    auto closed_row = [&](const std::string& label, double kernel, const std::string& each) {
        std::printf("%-36s %10.2f", label.c_str(), kernel * 1e6);
        for (const int bytes : {16, 32, 64}) {
            const auto at = t.find(each + std::to_string(bytes));
            if (at == t.end())
                std::printf(" %10s", "-");
            else
                std::printf(" %9.2f%s", at->second * 1e6, bytes == closed_bytes ? "*" : " ");
        }
        const double best = t.at(each + std::to_string(closed_bytes));
        std::printf(" %10.2f %10.2f\n", best / sweep, best / kernel);
    };
    for (const SceneSweeps& scene : scene_sweeps) {
        const std::string name = scene.name == std::string("worst")
                                     ? "the show's, frame " + std::to_string(census.worst_frame)
                                     : scene.name;
        closed_row(name, t.at(std::string("blur/production_") + scene.name),
                   std::string("blur_closed_form/") + scene.name + "/");
    }
    const double show_closed = census.closed_form_seconds[closed_width];
    const double show_cheaper = census.cheaper_seconds[closed_width];
    std::printf(
        "the show's %ld passes: blur_decay %.2f ms; in closed form (%d bytes) %.2f ms, %.2fx; the "
        "cheaper "
        "of the two pass by pass %.2f ms, %.2fx (all three in one run)\n",
        census.calls[blur_kernel], census.checked_blur_seconds * 1e3, closed_bytes,
        show_closed * 1e3, show_closed / census.checked_blur_seconds, show_cheaper * 1e3,
        show_cheaper / census.checked_blur_seconds);
    for (const char* picture : {"field", "greetings"})
        closed_row(std::string("  dark rows as 0, ") + picture,
                   t.at(std::string("blur/production_") + picture),
                   std::string("blur_closed_form/dark_rows_") + picture + "/");
    const double show_dark_rows = census.dark_rows_seconds[closed_width];
    std::printf("with dark rows stored as 0: the show's passes %.2f ms, %.2fx blur_decay's\n",
                show_dark_rows * 1e3, show_dark_rows / census.checked_blur_seconds);
    std::printf(
        "*: the width the rows below take; checked equal to blur_decay on every picture above, a "
        "white "
        "one and every pass of the show\n");

    // The show against the sum over its kernels of calls x each one's floor.
    const double whole = t.at("whole_show/production");
    std::array<double, show_kernels> floors{};
    floors[clear_kernel] = census.calls[clear_kernel] * t.at("floor_memset");
    floors[present_kernel] = census.calls[present_kernel] * floor;
    floors[blur_kernel] = census.calls[blur_kernel] * sweep;
    floors[field_kernel] = census.calls[field_kernel] * field_floor;
    for (int v = 0; v < 4; ++v)
        floors[shade_kernel] +=
            census.shades_by_variant[v] * t.at("shade_lookups/" + std::to_string(v));
    const double blur_at_sweeps =
        census.calls[blur_kernel] * census.sweeps.surface_sweeps() * sweep;
    const char* floor_names[] = {"clear_target, memset", "present, memcpy", "blur_decay, one sweep",
                                 "render_field, column + row", "bump_shade, its lookups"};
    std::printf("\n%-36s %10s %10s %10s %10s %10s\n", "the show's kernels and their floors",
                "calls", "floor ms", "in show ms", "x floor", "share");
    double floor_sum = 0, in_kernels = 0;
    for (int k = 0; k < show_kernels; ++k) {
        floor_sum += floors[k];
        in_kernels += census.seconds[k];
        std::printf("%-36s %10ld %10.2f %10.2f %10.2f %9.1f%%\n", floor_names[k], census.calls[k],
                    floors[k] * 1e3, census.seconds[k] * 1e3, census.seconds[k] / floors[k],
                    100 * census.seconds[k] / whole);
    }
    std::printf("%-36s %10s %10.2f %10.2f %10.2f\n", "  blur_decay at its counted sweeps", "",
                blur_at_sweeps * 1e3, census.seconds[blur_kernel] * 1e3,
                census.seconds[blur_kernel] / blur_at_sweeps);
    std::printf("%-36s %10s %10s %10.2f %10s %9.1f%%\n", "the rest: captions, dots, lines, ...", "",
                "", (whole - in_kernels) * 1e3, "", 100 * (whole - in_kernels) / whole);
    const double method_sum = floor_sum - floors[blur_kernel] + blur_at_sweeps;
    std::printf("%-36s %10s %10.2f %10.2f %10.2f\n", "whole show, no observer", "", floor_sum * 1e3,
                whole * 1e3, whole / floor_sum);
    std::printf("%-36s %10s %10.2f %10.2f %10.2f\n", "  with the blur at its sweeps", "",
                method_sum * 1e3, whole * 1e3, whole / method_sum);
    const double rest = t.at("whole_show/no_kernels");
    std::printf("%-36s %10s %10s %10.2f %10s %9.1f%%\n", "  the rest alone, kernels doing nothing",
                "", "", rest * 1e3, "", 100 * rest / whole);
    std::printf("%-36s %10s %10.2f %10.2f %10.2f\n", "  every kernel at its floor, the rest", "",
                floor_sum * 1e3, (floor_sum + rest) * 1e3, (floor_sum + rest) / floor_sum);
    std::printf(
        "in show: the kernels timed call by call in the show (the fastest of 5 runs that only time "
        "them); the rest is the "
        "whole show less them, or the show played with kernels that do nothing\n");

    // Each ratio the table aims at, the worst case of its rows.
    double blur_worst = 0;
    const char* blur_worst_scene = "";
    for (const SceneSweeps& scene : scene_sweeps) {
        const double ratio = t.at(std::string("blur/production_") + scene.name) /
                             (scene.sweeps.surface_sweeps() * sweep);
        if (ratio > blur_worst) blur_worst = ratio, blur_worst_scene = scene.name;
    }
    if (blur_worst_scene == std::string("worst")) blur_worst_scene = "the show's slowest picture";
    double shade_worst = 0;
    for (int v = 0; v < 4; ++v)
        shade_worst = std::max(shade_worst, t.at("shade<bump_shade>/" + std::to_string(v)) /
                                                t.at("shade_lookups/" + std::to_string(v)));
    auto target = [](const char* what, double got, double want) {
        std::printf("%-52s %6.2fx  target %4.2fx  %s\n", what, got, want,
                    got <= want ? "met" : "NOT MET");
    };
    std::printf("\ntargets (worst case of the rows above)\n");
    target("blur_decay / (its sweeps x one sweep), every picture", blur_worst, 2.0);
    std::printf("  worst on %s; the slowest picture's pass is %.1fx a dense field's (%.2f us)\n",
                blur_worst_scene, t.at("blur/production_worst") / t.at("blur/production_field"),
                t.at("blur/production_worst") * 1e6);
    const double closed_worst = t.at("blur_closed_form/worst/" + std::to_string(closed_bytes));
    std::printf(
        "  in closed form that picture takes %.2f us, %.1fx blur_decay on a dense field, %.2fx "
        "blur_decay on it\n",
        closed_worst * 1e6, closed_worst / t.at("blur/production_field"),
        closed_worst / t.at("blur/production_worst"));
    target("bump_shade / its lookups alone, every variant", shade_worst, 1.1);
    target("whole show / sum of the kernels' floors", whole / floor_sum, 1.5);

    const double show_floor = census.passes() * floor;
    const std::string show_label = "whole show, " + std::to_string(show_frames) + " frames";
    std::printf("\n%-36s %10s %10s %8s\n", show_label.c_str(), "ms", "frames/s", "memcpy x");
    auto show_row = [&](const char* label, double seconds) {
        std::printf("%-36s %10.1f %10.0f %8.2f\n", label, seconds * 1e3, show_frames / seconds,
                    seconds / show_floor);
    };
    show_row("no observer", whole);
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
            std::printf("%-36s %8.2fx\n", "  against no observer", r.seconds / whole);
            std::printf("%-36s %8.1f MiB\n", "  its peak resident memory", r.peak_kib / 1024.0);
        } else {
            std::printf("%-36s failed (status %d)\n", "vozizora-record --hashes", r.status);
        }
    }
    std::printf(
        "\nfloor of the show: %ld surface passes x memcpy = %.2f ms; "
        "reference show / production show = %.1fx\n",
        census.passes(), show_floor * 1e3, t.at("whole_show/reference") / whole);
}

}  // namespace
}  // namespace vz

int main(int argc, char** argv) {
    if (!vz::per_column_row_form_is_exact()) {
        std::fprintf(stderr, "render_field_per_column_row draws unlike render_field\n");
        return 1;
    }
    // The census first: the show's worst blur picture is one of the benchmark's.
    const std::unique_ptr<vz::Census> census = vz::take_census(5);
    if (!census->exact) {
        std::fprintf(stderr, "the counted blur left some picture of the show unlike blur_decay\n");
        return 1;
    }
    if (!census->closed_form_exact) {
        std::fprintf(stderr,
                     "the closed-form blur left some picture of the show unlike blur_decay\n");
        return 1;
    }
    vz::scene().worst = census->worst_picture;
    std::vector<vz::SceneSweeps> scene_sweeps;
    if (!vz::count_scene_sweeps(scene_sweeps)) return 1;
    const char* recorder = nullptr;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--recorder") == 0 && i + 1 < argc)
            recorder = argv[++i];
        else
            args.push_back(argv[i]);
    }
    // Unless told otherwise, nine short repetitions of every figure in a
    // random order, of which the table takes the fastest: on a shared machine
    // more and shorter tries, spread over the whole run, catch more of its
    // quiet moments than a few long ones in a row.
    char repetitions[] = "--benchmark_repetitions=9", min_time[] = "--benchmark_min_time=0.1";
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* option) {
        return std::any_of(args.begin(), args.end(), [&](const char* a) {
            return std::strncmp(a, option, std::strlen(option)) == 0;
        });
    };
    if (!given("--benchmark_repetitions")) args.insert(args.begin() + 1, repetitions);
    if (!given("--benchmark_min_time")) args.insert(args.begin() + 1, min_time);
    if (!given("--benchmark_enable_random_interleaving"))
        args.insert(args.begin() + 1, interleaved);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    vz::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    try {
        vz::print_table(reporter.seconds, *census, scene_sweeps, recorder);
    } catch (const std::out_of_range&) {
        std::printf("(a filter left out rows of the table; the fastest repetition of each, us)\n");
        for (const auto& [name, seconds] : reporter.seconds)
            std::printf("%-60s %12.2f\n", name.c_str(), seconds * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
