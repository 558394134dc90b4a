#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the two .debs as Debian's tools see them (control fields, lintian, the
# desktop entry, the metainfo, the manual pages), then installs them with
# apt-get into a fresh minimal Debian 12 root made here with debootstrap:
# vozizora alone first (no FFmpeg: the recorder's hashes, and the window played
# under Xvfb with its screenshot compared byte for byte with the recorder's
# PNG of the same frame), then vozizora-media (video and sound). Needs root
# (debootstrap, chroot, mount).
#
#   package_test.sh DEB MEDIA_DEB BUILT_RECORDER VERSION MEDIA_CHECK [CACHE_DIR]
#
# BUILT_RECORDER is the recorder of the same build, whose hashes the installed
# one must repeat; MEDIA_CHECK=1 also has the installed recorder load its media
# module; CACHE_DIR keeps the downloaded base packages between runs (the root
# itself is made afresh every time).
set -euo pipefail
deb=$(realpath "$1") media_deb=$(realpath "$2") built_recorder=$3 version=$4 media_check=$5 cache=${6:-}
started=$(date +%s)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

[ "$(id -u)" -eq 0 ] || { echo "package_test.sh: needs root for debootstrap and chroot" >&2; exit 1; }
command -v Xvfb > /dev/null && command -v xdotool > /dev/null ||
  { echo "package_test.sh: needs Xvfb and xdotool to play the window" >&2; exit 1; }
work=$(mktemp -d /tmp/vozizora-package.XXXXXX)
root=$work/root
xvfb=
window=
cleanup() {
  [ -z "$window" ] || kill "$window" 2> /dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2> /dev/null || true
  wait 2> /dev/null || true
  # The mounts made in the root, innermost first.
  awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r mount; do umount "$mount" || umount -l "$mount"; done
  # Never remove a tree that still has something mounted in it.
  if grep -q " $work/" /proc/self/mounts; then
    echo "package_test.sh: $work still has mounts; left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

step "control fields"
field() { dpkg-deb -f "$1" "$2"; }
for name in vozizora vozizora-media; do
  if [ "$name" = vozizora ]; then set -- "$deb" "$name"; else set -- "$media_deb" "$name"; fi
  [ "$(field "$1" Package)" = "$2" ] || fail "$(basename "$1"): Package is '$(field "$1" Package)', want $2"
  [ "$(field "$1" Version)" = "$version" ] || fail "$2: Version is '$(field "$1" Version)', want $version"
  [ "$(field "$1" Section)" = games ] || fail "$2: Section is '$(field "$1" Section)', want games"
  [ -n "$(field "$1" Maintainer)" ] || fail "$2: no Maintainer"
done
depends=$(field "$deb" Depends)
echo "vozizora Depends: $depends"
for library in libc6 libstdc++6 libsdl2-2.0-0 libadplug libasound2 libpng16-16 libxxhash0; do
  [[ "$depends" == *"$library"* ]] || fail "vozizora's Depends lacks $library"
done
[[ "$depends" != *libav* && "$depends" != *libsw* ]] || fail "vozizora depends on FFmpeg: $depends"
[ "$(field "$deb" Recommends)" = "vozizora-media (= $version)" ] ||
  fail "vozizora's Recommends is '$(field "$deb" Recommends)', want 'vozizora-media (= $version)'"
media_depends=$(field "$media_deb" Depends)
echo "vozizora-media Depends: $media_depends"
for library in "vozizora (= $version)" libavcodec libavformat libswresample libavutil; do
  [[ "$media_depends" == *"$library"* ]] || fail "vozizora-media's Depends lacks $library"
done

step "lintian"
# Errors and warnings fail; the notes are shown.
lintian --fail-on error,warning --display-info "$deb" "$media_deb" > "$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors or warnings"
grep -v '^running with root privileges' "$work/lintian.txt" || true

step "desktop entry, metainfo, copyright, manual pages"
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -x "$media_deb" "$work/unpacked-media"
usr=$work/unpacked/usr
desktop=$usr/share/applications/org.vozizora.vozizora.desktop
metainfo=$usr/share/metainfo/org.vozizora.vozizora.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
grep -qx 'StartupWMClass=org.vozizora.vozizora' "$desktop" ||
  fail "the desktop entry's StartupWMClass is not the app id: $(grep StartupWMClass "$desktop" || echo none)"
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate --pedantic rejects the metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metainfo names no project_license"
if grep -n 'invalid' "$metainfo"; then fail "the metainfo carries a placeholder address"; fi
for copyright in "$usr/share/doc/vozizora/copyright" "$work/unpacked-media/usr/share/doc/vozizora-media/copyright"; do
  [ "$(head -n 1 "$copyright" 2> /dev/null)" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "${copyright#"$work/"} is not in the machine-readable format"
  grep -q '^License: GPL-3+$' "$copyright" || fail "${copyright#"$work/"} does not grant GPL-3+"
done
for page in man6/vozizora.6.gz man1/vozizora-record.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/$page" > "$work/page.txt" 2> "$work/page.err" ||
    fail "man -l $page exited $?"
  [ -s "$work/page.err" ] && fail "man --warnings -l $page: $(cat "$work/page.err")"
  [ -s "$work/page.txt" ] || fail "man -l $page rendered nothing"
done

step "debootstrap a minimal Debian 12 root"
# The first Debian mirror apt is configured with, in either sources format.
mirror=$(
  { [ ! -f /etc/apt/sources.list ] || cat /etc/apt/sources.list; } |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) == "bookworm") print $i; break } }'
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; suites = ""
           for (i = 1; i <= NF; i++) { if ($i ~ /^URIs:/) uri = $i; if ($i ~ /^Suites:/) suites = $i }
           if (suites ~ /(^|[ \t])bookworm([ \t]|$)/) { sub(/^URIs:[ \t]*/, "", uri); split(uri, u, /[ \t]+/); print u[1] } }' "$file"
  done
)
mirror=$(echo "$mirror" | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
echo "mirror: $mirror"
cache_option=()
if [ -n "$cache" ]; then mkdir -p "$cache" && cache_option=(--cache-dir="$(realpath "$cache")"); fi
# With the archive's keyring named, debootstrap refuses a Release file it cannot verify.
debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
  "${cache_option[@]}" bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log" >&2; echo "FAIL: debootstrap" >&2; exit 1; }
grep -m1 'Valid Release signature' "$work/debootstrap.log" || fail "debootstrap did not verify the archive's signature"
# The recorder finds itself through /proc/self/exe.
mount -t proc proc "$root/proc" || { echo "FAIL: cannot mount /proc in the new root (a privileged machine is needed)" >&2; exit 1; }

step "apt-get install ./$(basename "$deb") (without vozizora-media)"
cp "$deb" "$media_deb" "$root/tmp/"
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}
in_root apt-get update -q > "$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; exit 1; }
apt_install() {
  in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$1" >> "$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log" >&2; echo "FAIL: apt-get install ./$1" >&2; exit 1; }
}
apt_install "$(basename "$deb")"
grep -E '^(Setting up|Unpacking) vozizora' "$work/apt.log"
if in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' 'libavcodec*' 'libavformat*' 'vozizora-media' 2> /dev/null |
  grep '^ii'; then
  fail "installing vozizora alone brought FFmpeg or the media module in"
fi

step "the recorder without vozizora-media"
"$built_recorder" --esc-at 10 --hashes - > "$work/want.txt" 2> "$work/want.err"
if in_root vozizora-record --esc-at 10 --hashes - > "$work/got.txt" 2> "$work/got.err"; then
  cmp -s "$work/want.txt" "$work/got.txt" ||
    fail "installed recorder's hashes differ: $(diff "$work/want.txt" "$work/got.txt" | head -4)"
  echo "vozizora-record --esc-at 10 --hashes -: $(grep -c . "$work/got.txt") lines, as the build's recorder"
else
  fail "installed vozizora-record --esc-at 10 --hashes - exited $?: $(cat "$work/got.err")"
fi
status=0
in_root vozizora-record --quiet --esc-at 10 --video /tmp/nomedia.mkv > "$work/nomedia.out" 2> "$work/nomedia.err" || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'vozizora-media package' "$work/nomedia.err"; then
  fail "--video without vozizora-media: status $status, want 2 and a message naming the package: $(cat "$work/nomedia.err")"
else
  echo "--video without vozizora-media: status 2, $(head -n 1 "$work/nomedia.err")"
fi
[ ! -e "$root/tmp/nomedia.mkv" ] || fail "--video without vozizora-media left /tmp/nomedia.mkv"

step "the window, played under Xvfb"
# The X server runs outside the root: the root holds only what the packages
# brought in. Its socket folder is shared with the root.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=:$(head -n 1 "$work/display")
mkdir -p "$root/tmp/.X11-unix" "$root/tmp/shots"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
# Pictures, home and working folder all one empty folder; no sound card.
in_root DISPLAY="$display" HOME=/tmp/shots XDG_PICTURES_DIR=/tmp/shots XDG_CONFIG_HOME=/tmp/shots/.config \
  SDL_AUDIODRIVER=dummy sh -c 'cd /tmp/shots && exec vozizora' > "$work/window.out" 2> "$work/window.err" &
window=$!
x() { timeout 10 env DISPLAY="$display" xdotool "$@"; }
# Each key held a moment, as a hand does: the show reads the latest scan code
# once a frame.
tap() {
  x windowfocus --sync "$wid" 2> /dev/null || true
  x keydown "$1"
  sleep "${2:-0.1}"
  x keyup "$1"
}
wid=$(timeout 20 env DISPLAY="$display" xdotool search --sync --onlyvisible --name '^vozizora$' 2> /dev/null | head -n 1 || true)
if [ -z "$wid" ]; then
  fail "the installed window opened no window in 20 s: $(cat "$work/window.err")"
else
  # A dock matches the window to the desktop entry by its class.
  x search --class '^org\.vozizora\.vozizora$' 2> /dev/null | grep -qx "$wid" ||
    fail "the window's class is not the desktop entry's StartupWMClass org.vozizora.vozizora"
  # Into the first caption's fade, where every frame differs from the last.
  sleep 2
  tap F12
  for _ in $(seq 100); do
    shot=$(find "$root/tmp/shots" -maxdepth 1 -name 'vozizora-*.png' | head -n 1)
    [ -n "$shot" ] && break
    sleep 0.1
  done
  tap Escape 0.2
fi
status=0
for _ in $(seq 200); do kill -0 "$window" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$window" 2> /dev/null; then
  fail "the window did not end 20 s after Esc"
  kill "$window" 2> /dev/null || true
fi
wait "$window" || status=$?
window=
[ "$status" -eq 0 ] || fail "the window exited $status: $(cat "$work/window.err")"
[ "$(cat "$work/window.out")" = .done. ] || fail "the window printed '$(cat "$work/window.out")', want .done."
if [ -n "${shot:-}" ]; then
  frame=$(basename "$shot" | sed -n 's/^vozizora-0*\([0-9][0-9]*\)\(-[0-9]*\)\{0,1\}\.png$/\1/p')
  if [ -z "$frame" ]; then
    fail "the screenshot's name $(basename "$shot") carries no frame number"
  else
    mkdir "$root/tmp/want"
    in_root vozizora-record --quiet --esc-at "$((frame + 1))" --frames /tmp/want --frame "$frame" --scale 5x6 \
      > /dev/null 2> "$work/want-png.err" || fail "vozizora-record --frames: $(cat "$work/want-png.err")"
    want=$root/tmp/want/$(printf 'frame-%05d.png' "$frame")
    if cmp "$shot" "$want"; then
      echo "F12 saved $(basename "$shot"): byte for byte the recorder's frame $frame at 5x6"
    else
      fail "the window's screenshot of frame $frame differs from vozizora-record --frames DIR --frame $frame --scale 5x6"
      cp "$shot" "$want" "$(dirname "$deb")/" 2> /dev/null &&
        echo "both pictures kept beside the package for a look" >&2
    fi
  fi
elif [ -n "$wid" ]; then
  fail "F12 saved no picture in /tmp/shots: $(cat "$work/window.err")"
fi
# Without a display, --version still answers, with the release the package was
# made from (less any Debian revision).
in_root timeout 20 vozizora --version > "$work/version.out" 2> "$work/version.err" || true
if [ "$(cat "$work/version.out")" = "vozizora ${version%-*}" ]; then
  echo "vozizora --version: $(cat "$work/version.out")"
else
  fail "vozizora --version printed '$(cat "$work/version.out")' and '$(cat "$work/version.err")', want 'vozizora ${version%-*}'"
fi

step "apt-get install ./$(basename "$media_deb")"
apt_install "$(basename "$media_deb")"
grep -E '^(Setting up|Unpacking) vozizora-media' "$work/apt.log"
if [ "$media_check" = 1 ]; then
  if in_root vozizora-record --quiet --esc-at 10 --video /tmp/show.mkv --audio /tmp/drone.wav \
       > "$work/media.out" 2> "$work/media.err" &&
     [ "$(head -c 4 "$root/tmp/drone.wav")" = RIFF ] &&
     [ "$(od -An -tx1 -N4 "$root/tmp/show.mkv" | tr -d ' ')" = 1a45dfa3 ]; then
    echo "vozizora-record --video show.mkv --audio drone.wav: the media module loaded from the installed library folder"
  else
    fail "installed recorder cannot write --video and --audio with vozizora-media: $(cat "$work/media.err")"
  fi
else
  echo "note: the recorder does not look for its media module relative to itself; --video not checked"
fi
before_ldd=$failures
for binary in /usr/games/vozizora /usr/games/vozizora-record /usr/lib/*/vozizora/vozizora-media.so; do
  in_root sh -c "ldd $binary" > "$work/ldd.txt" 2>&1 || fail "ldd $binary failed: $(cat "$work/ldd.txt")"
  if grep 'not found' "$work/ldd.txt"; then fail "$binary misses libraries in the fresh root"; fi
done
[ "$failures" -ne "$before_ldd" ] || echo "ldd: every library of both programs and the module is installed"

step "done"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "package test passed in $(($(date +%s) - started)) s"
