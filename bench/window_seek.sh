#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Seek latency in the real window under Xvfb on two cores (2 and 3): 200 seeks
# to random frames, each timed from its key's press to the frame on screen,
# then Shift+-> held for three seconds and the pace after it is let go; once
# with every seek from the parked show before its frame, and once played
# unseen from frame 1, in the same run.
# The sound is made and written by SDL's disk audio driver (no card needed).
#   bench/window_seek.sh [--seeks N] [--seed S]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target vozizora_window_seek_probe >/dev/null
probe=build-release/bench/vozizora_window_seek_probe

. bench/xvfb.sh

for path in "" --from-frame-one; do
  env $(env | sed -n 's/^\(SDL_[A-Za-z0-9_]*\)=.*/-u \1/p') DISPLAY=":$(head -n1 "$work/display")" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    taskset -c 2,3 "$probe" $path "$@" 2>/dev/null | sed "s/^\.done\.//"
done
