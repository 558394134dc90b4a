// The bump shader and the height field beside plain reference loops in the same
// process: one that touches the same bytes as the shader (four neighbour reads
// and a table lookup per pixel) and one that only writes every pixel, so the
// ratios are what to compare from machine to machine.
#include <benchmark/benchmark.h>

#include <memory>

#include "bump/bump.h"
#include "bump/field.h"
#include "bump/light_map.h"
#include "raster/raster.h"

namespace {

struct Scene {
    vz::LightMap light_map{};
    vz::Raster raster{};
    vz::Surface screen{};
    vz::FieldState field{};

    Scene() {
        vz::LightMapState state;
        vz::build_light_map(light_map, state);
        raster.draw_target = &raster.field_surface;
        field.field_scale = 0.245f;
        vz::render_field(field, raster);
    }
};

void reference_neighbour_lookup(benchmark::State& state) {
    auto scene = std::make_unique<Scene>();
    const std::uint8_t* f = scene->raster.field_surface.data();
    for (auto _ : state) {
        for (int o = 320; o < 63680; ++o) {
            const unsigned sum = f[o - 1] + f[o + 1] + f[o - 320] + f[o + 320];
            scene->screen[o] = scene->light_map[(sum * 61 + o) & 0xFFFF];
        }
        benchmark::DoNotOptimize(scene->screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(reference_neighbour_lookup);

void bump_shade_frame(benchmark::State& state) {
    auto scene = std::make_unique<Scene>();
    const auto variant = static_cast<vz::GradientVariant>(state.range(0));
    vz::BumpState bump;
    for (auto _ : state) {
        vz::bump_shade(bump, variant, scene->raster.field_surface, scene->light_map,
                       scene->screen);
        benchmark::DoNotOptimize(scene->screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bump_shade_frame)->DenseRange(0, 3);  // plain, high_bytes, split_x, left_only

void reference_fill_loop(benchmark::State& state) {
    auto scene = std::make_unique<Scene>();
    for (auto _ : state) {
        for (int o = 0; o < vz::surface_bytes; ++o)
            scene->raster.field_surface[o] = static_cast<std::uint8_t>(o);
        benchmark::DoNotOptimize(scene->raster.field_surface.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(reference_fill_loop);

void render_field_frame(benchmark::State& state) {
    auto scene = std::make_unique<Scene>();
    for (auto _ : state) {
        vz::render_field(scene->field, scene->raster);
        benchmark::DoNotOptimize(scene->raster.field_surface.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(render_field_frame);

}  // namespace
