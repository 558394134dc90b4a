# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmarks that play the window: a private Xvfb on a display
# of its own and a temporary folder `$work`, both gone when the script exits.
# Sets `$xvfb` (its process) and `$display`; `$0`'s name heads any message.
#   . bench/xvfb.sh
name=$(basename "$0")
command -v Xvfb >/dev/null || { echo "$name: Xvfb is not installed" >&2; exit 2; }
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "$name: Xvfb did not start" >&2; exit 2; }
display=:$(head -n1 "$work/display")
