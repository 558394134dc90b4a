// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl/gpu_probe.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/sdl/renderer_backend.h"

namespace vz {

namespace {

// Finds out in a forked child what kind of renderer SDL makes, so that whatever a driver loads or
// breaks goes away with the child. The child's exit status, one of these three codes, is the whole
// answer. The parent polls for it until a deadline, and turns a crash, a timeout or any other
// status into unknown.
constexpr int exit_gpu = 0;
constexpr int exit_software = 1;
constexpr int exit_unknown = 2;

// A driver that takes longer than this to make a context is no GPU worth having.
constexpr auto answer_time = std::chrono::seconds(10);

[[noreturn]] void answer_in_child() {
    int status = exit_unknown;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("vozizora", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        // A window without a renderer counts as software; with no video or no window the status
        // stays unknown.
        if (renderer != nullptr)
            status = drawn_in_software(renderer) ? exit_software : exit_gpu;
        else if (window != nullptr)
            status = exit_software;
    }
    // Nothing of the parent's is flushed, closed or checked for leaks on the way out.
    _exit(status);
}

}  // namespace

GpuProbe probe_gpu() {
    const pid_t child = fork();
    if (child < 0) return GpuProbe::unknown;
    if (child == 0) answer_in_child();
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    int status = 0;
    for (;;) {
        // WNOHANG returns at once while the child still runs, which leaves the parent able to keep
        // its deadline.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return GpuProbe::unknown;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The killed child is still waited for, or it would stay behind as a zombie.
            waitpid(child, &status, 0);
            return GpuProbe::unknown;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal, as in a driver's crash, has no exit status to read.
    if (!WIFEXITED(status)) return GpuProbe::unknown;
    switch (WEXITSTATUS(status)) {
        case exit_gpu:
            return GpuProbe::gpu;
        case exit_software:
            return GpuProbe::software;
        default:
            return GpuProbe::unknown;
    }
}

}  // namespace vz
