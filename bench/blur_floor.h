// SPDX-License-Identifier: GPL-3.0-or-later
// The blur pass's own floors, for the benchmark's table.
//
// One sweep: every pixel of rows 1 to 198 evaluated once from its four
// neighbours' old values, into another surface. Four loads, seven byte
// operations and a store per vector, and no vector waits on another: the least
// any evaluation of the pass can do. It is not the pass (the left neighbour is
// the old value, not the new one); blur_decay reaches the pass by repeating such
// sweeps on a row's groups until they settle, so its cost is counted in sweeps.
#pragma once

#include "platform/vga.h"

namespace vz::bench {

// One sweep at 16, 32 and 64 bytes a vector; the wider two only where the CPU
// has AVX2, or AVX-512BW.
void blur_sweep_sse2(const Surface& in, Surface& out);
void blur_sweep_avx2(const Surface& in, Surface& out);
void blur_sweep_avx512(const Surface& in, Surface& out);

// The pass computed row by row in closed form (blur_closed_form.h), the same
// work on every picture; equal to blur_decay_reference.
void blur_closed_form_sse2(Surface& surface);
void blur_closed_form_avx2(Surface& surface);
void blur_closed_form_avx512(Surface& surface);
// The same with rows of dark neighbours stored as 0, as blur_decay stores its
// dark groups: no longer the same work on every picture.
void blur_closed_form_dark_rows_sse2(Surface& surface);
void blur_closed_form_dark_rows_avx2(Surface& surface);
void blur_closed_form_dark_rows_avx512(Surface& surface);

// What blur_decay's row code does in one or more passes with its sweeps alone
// (never handing a row to the closed form), counted on its own vectors: each
// lit vector once per sweep of its group.
struct BlurSweeps {
    int vector_bytes = 0;
    long passes = 0;
    long lit_vectors = 0;    // vectors of the groups settled by sweeps
    long vector_sweeps = 0;  // each of those once per sweep its group took
    long dark_vectors = 0;   // vectors stored as 0 with no sweep

    // The mean sweeps of a lit group, each group weighted by its vectors.
    double sweeps_per_lit_group() const {
        return lit_vectors ? double(vector_sweeps) / lit_vectors : 0;
    }
    double lit_share() const {
        const long stored = lit_vectors + dark_vectors;
        return stored ? double(lit_vectors) / stored : 0;
    }
    // The work of a pass in whole sweeps of the surface, the mean of the passes
    // counted: every lit vector once per sweep, every dark one once (its loads
    // and its store).
    double surface_sweeps() const {
        if (vector_bytes == 0 || passes == 0) return 0;
        const long per_sweep = long{surface_height - 2} * surface_width / vector_bytes;
        return double(vector_sweeps + dark_vectors) / per_sweep / passes;
    }
    BlurSweeps& operator+=(const BlurSweeps& o) {
        vector_bytes = o.vector_bytes;
        passes += o.passes;
        lit_vectors += o.lit_vectors;
        vector_sweeps += o.vector_sweeps;
        dark_vectors += o.dark_vectors;
        return *this;
    }
};

// blur_decay's pass on the vectors it picks on this CPU, by sweeps alone,
// counting them; the surface ends as blur_decay would leave it.
BlurSweeps blur_decay_counted(Surface& surface);
BlurSweeps blur_decay_counted_sse2(Surface& surface);
BlurSweeps blur_decay_counted_avx2(Surface& surface);

}  // namespace vz::bench
