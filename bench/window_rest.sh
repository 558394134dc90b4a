#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's footprint at rest under Xvfb (no GPU): resident memory and
# threads 10 s into the show, as a user starts it (the program chooses its
# way to the window) and, the reference, on the framebuffer path from the
# start (no GL probed at all). The sound is made and written by SDL's disk
# audio driver, the settings read from an empty folder. Prints one line per
# case: "<case> <resident kB> <threads>".
#   bench/window_rest.sh [SECONDS]     (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release --target vozizora >/dev/null
program=build-release/apps/vozizora/vozizora

. bench/xvfb.sh

# Nothing of the caller's SDL settings, but those given.
footprint() {
  local name=$1 pid
  shift
  env $(env | sed -n 's/^\(SDL_[A-Za-z0-9_]*\)=.*/-u \1/p') DISPLAY="$display" "$@" \
    XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    "$program" >/dev/null 2>&1 &
  pid=$!
  sleep "$seconds"
  [ -r "/proc/$pid/status" ] || { echo "window_rest.sh: the window ended early ($name)" >&2; exit 1; }
  awk -v name="$name" '/^VmRSS/ { rss = $2 } /^Threads/ { threads = $2 }
    END { print name, rss, threads }' "/proc/$pid/status"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
footprint automatic
footprint framebuffer SDL_RENDER_DRIVER=software
