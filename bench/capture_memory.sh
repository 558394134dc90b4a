#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory and time of each video capture: this checkout's recorder beside
# an earlier revision's (default: the last one whose x264 took as many
# threads as it chose by itself, 22 on 15 cores), taken by turns in the same
# run. mp4 and mkv at 1x1, 5x6 and 16x16, on two cores and on every core this
# process may use, then the mkv on four and six cores, where the FFV1 rule
# changes; the 16x16 captures stop at Esc at frame 600. Several minutes:
# bench/run only points here.
#   bench/capture_memory.sh [OLD_REVISION]
# RUNS (default 1) runs of each; TWO_CORES (default 0,1) the pair of cores;
# FFV1_CORES (default "0-3 0-5") the sets the mkv alone runs on; NEW_ARGS
# options for this checkout's recorder only (say --memory-budget 2G).
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:-14fbbb4^}
runs=${RUNS:-1}
two_cores=${TWO_CORES:-0,1}
ffv1_cores=${FFV1_CORES:-0-3 0-5}
read -r -a new_args <<<"${NEW_ARGS:-}"
all_cores=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --preset release >/dev/null
cmake --build --preset release --target vozizora-record >/dev/null
git archive "$old" | tar -x -C "$work" --one-top-level=old
cmake -S "$work/old" -B "$work/old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVOZIZORA_TESTS=OFF -DVOZIZORA_BENCH=OFF >/dev/null
cmake --build "$work/old/build" --target vozizora-record >/dev/null
new_recorder=build-release/apps/vozizora-record
old_recorder=$work/old/build/apps/vozizora-record

# Prints "<seconds> <KiB>", the median run's time and the largest peak.
measure() {
  local cores=$1 scale=$2 ext=$3 recorder=$4 cut=()
  shift 4
  [ "$scale" = 16x16 ] && cut=(--esc-at 600)
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$cores" "$recorder" --quiet \
      "${cut[@]}" --scale "$scale" --video "$work/out.$ext" "$@" >/dev/null
    cat "$work/time"
  done | sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'
}

row() {
  local cores=$1 scale=$2 ext=$3 count old_s old_k new_s new_k
  count=$(taskset -c "$cores" nproc)
  read -r old_s old_k < <(measure "$cores" "$scale" "$ext" "$old_recorder")
  read -r new_s new_k < <(measure "$cores" "$scale" "$ext" "$new_recorder" "${new_args[@]}")
  awk -v name="$ext $scale, $count cores" -v os="$old_s" -v ns="$new_s" -v ok="$old_k" \
    -v nk="$new_k" 'BEGIN { printf "%-26s %9.2f %9.2f %8.2f %10.1f %10.1f\n",
      name, os, ns, ns / os, ok / 1024, nk / 1024 }'
}

uptime
printf '%-26s %9s %9s %8s %10s %10s\n' "capture" "old s" "new s" "new/old" "old MiB" "new MiB"
for cores in "$two_cores" "$all_cores"; do
  for ext in mp4 mkv; do
    for scale in 1x1 5x6 16x16; do row "$cores" "$scale" "$ext"; done
  done
done
for cores in $ffv1_cores; do
  for scale in 1x1 5x6; do row "$cores" "$scale" mkv; done
done
uptime
printf '%s\n' "16x16 captures stop at frame 600; goals: <= 400 MiB at 5x6 and <= 1024 MiB at 16x16 (mp4)"
