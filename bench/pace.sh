#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The windowed show's pace and CPU use under Xvfb, act by act, beside the bare
# loop (one 320x200 texture stretched to 960x720 and presented 70 times a
# second: the least a window of the show can cost), with the ratio of the two.
# The show runs as a user starts it: no SDL variables, but for SDL's disk audio
# driver (the sound is made and written, with no sound card needed). Each path
# is one whole show (80 s); the default is the one the program picks, then
# SDL's renderer. Then the pace of each: frames a second and the latest frame.
# Last, the program's own footprint 10 s into the show, as a user starts it
# and on each way to the window: resident memory and threads.
#   bench/pace.sh [automatic|renderer|framebuffer ...]
set -euo pipefail
cd "$(dirname "$0")/.."
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(automatic renderer)
cmake --preset release >/dev/null
cmake --build --preset release --target vozizora_pace vozizora >/dev/null
probe=build-release/bench/vozizora_pace
program=build-release/apps/vozizora/vozizora

. bench/xvfb.sh

# As a user starts it: the display and nothing of SDL's own settings.
run() {
  env $(env | sed -n 's/^\(SDL_[A-Za-z0-9_]*\)=.*/-u \1/p') DISPLAY="$display" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$probe" --xserver "$xvfb" "$@" 2>/dev/null
}

run --bare 20 | tee "$work/bare"
for path in "${paths[@]}"; do
  run --path "$path" | tee "$work/$path"
done

echo
echo "CPU of a core (the show's process and the X server together), against the bare loop"
awk '
  function total(line) { match(line, /cpu +[0-9.]+/); c = substr(line, RSTART + 4) + 0
                         match(line, /x +[0-9.]+%/); x = substr(line, RSTART + 2) + 0; return c + x }
  FNR == 1 { file++ }
  file == 1 && /^bare/ { bare = total($0) }
  file > 1 && /^path/ { path = $2; paths[++n] = path }
  file > 1 && /^(act|show)/ { key = $1 ($1 == "act" ? " " $2 : ""); rows[key]; value[path, key] = total($0) }
  END {
    printf "%-8s %8s", "", "bare"
    for (i = 1; i <= n; i++) printf " %12s %6s", paths[i], "ratio"
    printf "\n"
    split("act 1,act 2,act 3,act 4,show", order, ",")
    for (r = 1; r <= 5; r++) {
      key = order[r]; if (!(key in rows)) continue
      printf "%-8s %7.2f%%", key, bare
      for (i = 1; i <= n; i++) printf " %11.2f%% %5.2fx", value[paths[i], key], value[paths[i], key] / bare
      printf "\n"
    }
  }' "$work/bare" "${paths[@]/#/$work/}"

echo
echo "Pace: frames a second (the show's clock is 70.0863) and the latest frame, in periods of 14.27 ms"
awk '
  FNR == 1 { file++ }
  /^path/ { path = $2; if (!(path in seen)) { seen[path]; paths[++n] = path } }
  /^(bare|act|show)/ {
    key = $1 ($1 == "act" ? " " $2 : "")
    match($0, /fps +[0-9.]+/); fps = substr($0, RSTART + 4) + 0
    match($0, /longest +[0-9.]+/); longest = substr($0, RSTART + 8) + 0
    match($0, /late +[0-9]+/); late = substr($0, RSTART + 5) + 0
    row[path, key] = sprintf("%8.3f %6.2f %4d", fps, longest / (1000 * 1796 / 125875), late)
  }
  END {
    printf "%-8s", ""
    for (i = 1; i <= n; i++) printf " | %-20s", paths[i]
    printf "\n%-8s", ""
    for (i = 1; i <= n; i++) printf " | %8s %6s %4s", "fps", "latest", "late"
    printf "\n"
    split("bare,act 1,act 2,act 3,act 4,show", order, ",")
    for (r = 1; r <= 6; r++) {
      key = order[r]; printf "%-8s", key
      for (i = 1; i <= n; i++) printf " | %20s", ((paths[i], key) in row) ? row[paths[i], key] : "-"
      printf "\n"
    }
  }' "$work/bare" "${paths[@]/#/$work/}"

echo
echo "The program 10 s into the show: resident memory and threads (/proc/PID/status)"
footprint() {
  local name=$1
  shift
  env $(env | sed -n 's/^\(SDL_[A-Za-z0-9_]*\)=.*/-u \1/p') DISPLAY="$display" "$@" \
    XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    "$program" >/dev/null 2>&1 &
  local pid=$!
  sleep 10
  awk -v name="$name" '/^VmRSS/ { rss = $2 } /^Threads/ { threads = $2 }
    END { printf "%-34s %8.1f MB %4d threads\n", name, rss / 1000, threads }' "/proc/$pid/status"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
footprint "as a user starts it (automatic)"
footprint "framebuffer (SDL_RENDER_DRIVER=software)" SDL_RENDER_DRIVER=software
footprint "SDL's GL renderer (opengl)" SDL_RENDER_DRIVER=opengl
