// The blur-and-decay filter: softens and darkens a surface in one pass.
#pragma once

#include "platform/vga.h"

namespace vz {

// One pass over rows 1 to 198, in place and in ascending offset order: each pixel
// becomes the mean of its four neighbours, less one (never below 0). Left and
// upper neighbours already hold this pass's values; rows 0 and 199 are only read.
void blur_decay(Surface& surface);
// The same pass walked pixel by pixel exactly as written; blur_decay equals it.
void blur_decay_reference(Surface& surface);

// blur_decay's vector versions: 16-byte vectors for any x86-64 (and for
// WebAssembly), and on x86-64 32-byte ones (blur_avx2.cpp) that it picks where
// has_avx2() says so.
void blur_decay_sse2(Surface& surface);
#if defined(__x86_64__)
void blur_decay_avx2(Surface& surface);
#endif

}  // namespace vz
