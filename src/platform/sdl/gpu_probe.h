// SPDX-License-Identifier: GPL-3.0-or-later
// Whether SDL's renderer would draw on a GPU here. Asked in a child process,
// before this one has started SDL's video: a GL driver, once loaded, keeps
// its threads and tens of megabytes for the life of the process, though the
// framebuffer way needs none of it.
#pragma once

namespace vz {

enum class GpuProbe {
    gpu,       // a renderer that draws on the GPU
    software,  // only a renderer that draws in software, or none
    unknown,   // the child could not tell (no display, a crash, no answer in time)
};

// Forks; the child starts SDL's video with the hints set so far, makes a
// hidden window and a renderer, and tells by its exit status. Call before
// SDL_Init in this process.
GpuProbe probe_gpu();

}  // namespace vz
