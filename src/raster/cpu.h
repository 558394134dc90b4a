// Which vector instructions the processor offers, asked once. Every kernel with
// an AVX2 build follows one pattern: its body is written once (always inlined,
// or a template over the instruction set), a baseline entry point and an AVX2
// one compiled for that target wrap it, and the kernel calls the AVX2 one where
// has_avx2() says so. Only x86-64 builds have the AVX2 entry points; elsewhere
// (WebAssembly) the baseline, through 128-bit vectors, is all there is.
#pragma once

namespace vz {

#if defined(__x86_64__)
inline constexpr bool avx2_builds = true;
// The processor's answer, read at the first call and kept.
bool has_avx2();
// AVX-512 with byte operations (F and BW), for the kernels measured faster on it.
bool has_avx512bw();
#else
inline constexpr bool avx2_builds = false;
constexpr bool has_avx2() { return false; }
constexpr bool has_avx512bw() { return false; }
#endif

}  // namespace vz
