// SPDX-License-Identifier: GPL-3.0-or-later
// The instruction sets the show's kernels are built for, and the one they run
// on. Only the kernel table (kernels.cpp) knows which code each set runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vz {

// x86-64 builds have sse2 (every x86-64 processor's), avx2 and avx512 (F and
// BW); WebAssembly builds have wasm (no vector instructions asked for) and
// simd128 (128-bit vectors, which the SSE2 intrinsics map to).
enum class Isa : std::uint8_t { sse2, avx2, avx512, wasm, simd128 };

// The sets this program has kernels for, narrowest first.
std::span<const Isa> built_isas();
// Built, and the processor executes it.
bool isa_runs(Isa isa);
// The widest set that runs, asked of the processor once; or the one named by
// VOZIZORA_ISA (as isa_name spells it) where that runs here. A name that does
// not is reported on standard error once and passed over.
Isa chosen_isa();

const char* isa_name(Isa isa);
std::optional<Isa> isa_named(std::string_view name);

}  // namespace vz
