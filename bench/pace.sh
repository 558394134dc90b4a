#!/usr/bin/env bash
# The windowed show's pace and CPU use, under Xvfb with SDL's software renderer:
# plays the whole show once (80 s) and prints frames per second, the longest
# frame, and CPU seconds per minute of show for the show and for the X server.
#   bench/pace.sh [build-dir]      (default: build)
set -euo pipefail
build=${1:-build}
probe=$build/bench/vozizora_pace
[ -x "$probe" ] || { echo "pace.sh: build $probe first" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "pace.sh: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks "$xvfb")
start=$(date +%s.%N)
DISPLAY=$display SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk} SDL_DISKAUDIOFILE=/dev/null \
  "$probe" 2>/dev/null
end=$(date +%s.%N)
after=$(ticks "$xvfb")
awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN { printf "X server CPU      %.2f s, %.2f s per minute of show\n", t / hz, t / hz / (e - s) * 60 }'
