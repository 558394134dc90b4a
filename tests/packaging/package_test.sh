#!/usr/bin/env bash
# Checks the .deb as Debian's tools see it (control fields, lintian, the desktop
# entry, the metainfo, the manual pages), then installs it with apt-get into a
# fresh minimal Debian 12 root made here with debootstrap and runs both programs
# from their installed paths. Needs root (debootstrap, chroot, mount).
#
#   package_test.sh DEB BUILT_RECORDER VERSION MEDIA_CHECK [CACHE_DIR]
#
# BUILT_RECORDER is the recorder of the same build, whose hashes the installed
# one must repeat; MEDIA_CHECK=1 also has the installed recorder load its media
# module; CACHE_DIR keeps the downloaded base packages between runs (the root
# itself is made afresh every time).
set -euo pipefail
deb=$(realpath "$1") built_recorder=$2 version=$3 media_check=$4 cache=${5:-}
started=$(date +%s)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
step() { echo "== $* ($(($(date +%s) - started)) s)"; }

[ "$(id -u)" -eq 0 ] || { echo "package_test.sh: needs root for debootstrap and chroot" >&2; exit 1; }
work=$(mktemp -d /tmp/vozizora-package.XXXXXX)
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc" || umount -l "$root/proc"; fi
  # Never remove a tree that still has something mounted in it.
  if grep -q " $work/" /proc/self/mounts; then
    echo "package_test.sh: $work still has mounts; left in place" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vozizora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', want $version"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsdl2-2.0-0 libadplug libasound2 libpng16-16 libxxhash0 libavcodec libavformat; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done

step "lintian"
lintian --fail-on error --display-info "$deb" > "$work/lintian.txt" 2>&1 || fail "lintian reports errors"
grep -v '^running with root privileges' "$work/lintian.txt" || true

step "desktop entry, metainfo, manual pages"
dpkg-deb -x "$deb" "$work/unpacked"
usr=$work/unpacked/usr
desktop-file-validate "$usr/share/applications/org.vozizora.vozizora.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$usr/share/metainfo/org.vozizora.vozizora.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
[ -s "$usr/share/doc/vozizora/copyright" ] || fail "no copyright file"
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

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
in_root apt-get update -q > "$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log" >&2; exit 1; }
in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >> "$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log" >&2; echo "FAIL: apt-get install" >&2; exit 1; }
grep -E '^(Setting up|Unpacking) vozizora' "$work/apt.log"

step "run the installed programs"
"$built_recorder" --esc-at 10 --hashes - > "$work/want.txt" 2> "$work/want.err"
if in_root /usr/bin/vozizora-record --esc-at 10 --hashes - > "$work/got.txt" 2> "$work/got.err"; then
  cmp -s "$work/want.txt" "$work/got.txt" ||
    fail "installed recorder's hashes differ: $(diff "$work/want.txt" "$work/got.txt" | head -4)"
  echo "vozizora-record --esc-at 10 --hashes -: $(grep -c . "$work/got.txt") lines, as the build's recorder"
else
  fail "installed vozizora-record --esc-at 10 --hashes - exited $?: $(cat "$work/got.err")"
fi
if [ "$media_check" = 1 ]; then
  if in_root /usr/bin/vozizora-record --quiet --esc-at 10 --audio /tmp/drone.wav > "$work/audio.out" 2> "$work/audio.err" &&
     [ "$(head -c 4 "$root/tmp/drone.wav")" = RIFF ]; then
    echo "vozizora-record --audio: the media module loaded from the installed library folder"
  else
    fail "installed recorder cannot write --audio: $(cat "$work/audio.err")"
  fi
fi
before_ldd=$failures
for binary in /usr/bin/vozizora /usr/bin/vozizora-record /usr/lib/*/vozizora/vozizora-media.so; do
  in_root sh -c "ldd $binary" > "$work/ldd.txt" 2>&1 || fail "ldd $binary failed: $(cat "$work/ldd.txt")"
  if grep 'not found' "$work/ldd.txt"; then fail "$binary misses libraries in the fresh root"; fi
done
[ "$failures" -ne "$before_ldd" ] || echo "ldd: every library of both programs and the module is installed"
# The window program has no display here: --version must answer without one,
# with the release the package was made from (less any Debian revision).
in_root timeout 20 /usr/bin/vozizora --version > "$work/version.out" 2> "$work/version.err" || true
if [ "$(cat "$work/version.out")" = "vozizora ${version%-*}" ]; then
  echo "vozizora --version: $(cat "$work/version.out")"
else
  fail "vozizora --version printed '$(cat "$work/version.out")' and '$(cat "$work/version.err")', want 'vozizora ${version%-*}'"
fi

step "done"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "package test passed in $(($(date +%s) - started)) s"
