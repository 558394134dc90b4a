#include "raster/cpu.h"

namespace vz {

#if defined(__x86_64__)
bool has_avx2() {
    // A static's initialiser runs once, even before main; the CPU model the
    // builtin reads must be set up first there.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}

bool has_avx512bw() {
    static const bool avx512bw = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return avx512bw;
}
#endif

}  // namespace vz
