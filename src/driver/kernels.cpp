// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that knows which instruction sets the program is built for,
// which of them the processor runs, and the code each one's kernels run.
#include "driver/kernels.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vz {

namespace {

#if defined(__x86_64__)
constexpr std::array built{Isa::sse2, Isa::avx2, Isa::avx512};

bool processor_runs(Isa isa) {
    // Asked once; the CPU model the builtins read must be set up first, as a
    // static may be initialised before main.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return isa == Isa::sse2 || (isa == Isa::avx2 && avx2) || (isa == Isa::avx512 && avx512);
}

// The blur's wider versions at their own tuning.
void blur_decay_avx2_tuned(Surface& surface) { blur_decay_avx2(surface); }
void blur_decay_avx512_tuned(Surface& surface) { blur_decay_avx512(surface); }

constexpr Kernels sse2_kernels{
    .zero_target = clear_target,
    .copy_target = present,
    .soften_and_darken = blur_decay_sse2,
    .field_heights = render_field_baseline,
    .light_heights = bump_shade_baseline,
};
constexpr Kernels avx2_kernels{
    .zero_target = clear_target,
    .copy_target = present,
    .soften_and_darken = blur_decay_avx2_tuned,
    .field_heights = render_field_avx2,
    .light_heights = bump_shade_avx2,
};
constexpr Kernels avx512_kernels{
    .zero_target = clear_target,
    .copy_target = present,
    .soften_and_darken = blur_decay_avx512_tuned,
    .field_heights = render_field_avx512,
    .light_heights = bump_shade_avx2,
};

TunedBlur tuned_blur(Isa isa) {
    if (isa == Isa::avx2) return blur_decay_avx2;
    if (isa == Isa::avx512) return blur_decay_avx512;
    return nullptr;
}

const Kernels* table(Isa isa) {
    switch (isa) {
        case Isa::sse2:
            return &sse2_kernels;
        case Isa::avx2:
            return &avx2_kernels;
        case Isa::avx512:
            return &avx512_kernels;
        default:
            return nullptr;
    }
}
#elif defined(__wasm__)
// The module is built for SIMD128, which every browser the page supports
// runs. The wasm kernels use no vector intrinsics (the blur is the plain walk):
// the code a module without SIMD128 would have to run, tested here beside the
// SIMD128 ones.
constexpr std::array built{Isa::wasm, Isa::simd128};

bool processor_runs(Isa) { return true; }

TunedBlur tuned_blur(Isa) { return nullptr; }

constexpr Kernels wasm_kernels{
    .zero_target = clear_target,
    .copy_target = present,
    .soften_and_darken = blur_decay_reference,
    .field_heights = render_field_baseline,
    .light_heights = bump_shade_baseline,
};
constexpr Kernels simd128_kernels{
    .zero_target = clear_target,
    .copy_target = present,
    .soften_and_darken = blur_decay_sse2,
    .field_heights = render_field_baseline,
    .light_heights = bump_shade_baseline,
};

const Kernels* table(Isa isa) {
    switch (isa) {
        case Isa::wasm:
            return &wasm_kernels;
        case Isa::simd128:
            return &simd128_kernels;
        default:
            return nullptr;
    }
}
#else
#error "the show's kernels are built for x86-64 and WebAssembly"
#endif

constexpr std::array names{"sse2", "avx2", "avx512", "wasm", "simd128"};

Isa widest_that_runs() {
    Isa widest = built.front();
    for (const Isa isa : built)
        if (processor_runs(isa)) widest = isa;
    return widest;
}

Isa detect() {
    const char* forced = std::getenv("VOZIZORA_ISA");
    if (forced == nullptr || *forced == '\0') return widest_that_runs();
    const std::optional<Isa> isa = isa_named(forced);
    if (isa && isa_runs(*isa)) return *isa;
    std::fprintf(stderr, "VOZIZORA_ISA=%s does not run here; the kernels use %s\n", forced,
                 isa_name(widest_that_runs()));
    return widest_that_runs();
}

}  // namespace

std::span<const Isa> built_isas() { return built; }

bool isa_runs(Isa isa) { return table(isa) != nullptr && processor_runs(isa); }

Isa chosen_isa() {
    static const Isa chosen = detect();
    return chosen;
}

const char* isa_name(Isa isa) { return names.at(static_cast<std::size_t>(isa)); }

std::optional<Isa> isa_named(std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<Isa>(i);
    return std::nullopt;
}

const Kernels& kernels_for(Isa isa) {
    const Kernels* kernels = table(isa);
    if (kernels == nullptr)
        throw std::invalid_argument(std::string("no kernels built for ") + isa_name(isa));
    return *kernels;
}

TunedBlur tuned_blur_for(Isa isa) { return tuned_blur(isa); }

}  // namespace vz
