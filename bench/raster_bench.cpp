// The blur pass beside a plain reference loop that touches the same bytes, so
// the ratio of the two is what to compare from machine to machine.
#include <benchmark/benchmark.h>

#include "raster/blur.h"

namespace {

vz::Surface test_picture() {
    vz::Surface s;
    for (int i = 0; i < vz::surface_bytes; ++i) s[i] = static_cast<std::uint8_t>(i * 37 >> 3);
    return s;
}

void reference_copy_loop(benchmark::State& state) {
    vz::Surface s = test_picture();
    vz::Surface d{};
    for (auto _ : state) {
        for (int o = 0; o < vz::surface_bytes; ++o) d[o] = s[o];
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(reference_copy_loop);

void blur_decay_pass(benchmark::State& state) {
    vz::Surface s = test_picture();
    for (auto _ : state) {
        vz::blur_decay(s);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(blur_decay_pass);

}  // namespace
