#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a staging root (DESTDIR) under a prefix of its own and
# checks what a user gets there: exactly the expected files, icons of the sizes
# their folders name, no search paths into the build tree, and the installed
# recorder playing the show as the built one does. Under a prefix other than
# /usr the window is in bin/ too.
#
#   install_test.sh BUILD_DIR BUILT_RECORDER LIBDIR MEDIA_CHECK
#
# LIBDIR is CMAKE_INSTALL_LIBDIR; MEDIA_CHECK=1 also has the installed recorder
# load its media module from the private library folder.
set -euo pipefail
build=$1 built_recorder=$2 libdir=$3 media_check=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/vozizora-test
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" > "$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
root=$work/root$prefix
[ -d "$root" ] || { echo "FAIL: nothing installed under DESTDIR$prefix" >&2; exit 1; }

icon_sizes=(16 22 24 32 48 64 128 256)
expected=(
  bin/vozizora
  bin/vozizora-record
  "$libdir/vozizora/vozizora-media.so"
  share/applications/org.vozizora.vozizora.desktop
  share/metainfo/org.vozizora.vozizora.metainfo.xml
  share/man/man6/vozizora.6.gz
  share/man/man1/vozizora-record.1.gz
  share/doc/vozizora/copyright
  share/doc/vozizora/changelog.gz
  share/doc/vozizora-media/copyright
  share/doc/vozizora-media/changelog.gz
)
for size in "${icon_sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/vozizora.png"); done
printf '%s\n' "${expected[@]}" | sort > "$work/expected"
(cd "$root" && find . -type f -printf '%P\n' | sort) > "$work/installed"
diff "$work/expected" "$work/installed" > "$work/files.diff" ||
  fail "installed files differ from the expected list (< missing, > unexpected):
$(grep '^[<>]' "$work/files.diff")"

for program in bin/vozizora bin/vozizora-record; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done

# PNG: width and height are the big-endian words at bytes 16 and 20.
for size in "${icon_sizes[@]}"; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/vozizora.png
  [ -f "$icon" ] || continue
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
  got_w=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3)) got_h=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
  [ "$got_w" = "$size" ] && [ "$got_h" = "$size" ] ||
    fail "icon ${size}x${size} is ${got_w}x${got_h}"
done

for binary in bin/vozizora bin/vozizora-record "$libdir/vozizora/vozizora-media.so"; do
  [ -f "$root/$binary" ] || continue
  if readelf -d "$root/$binary" | grep -E 'RPATH|RUNPATH' > "$work/rpath"; then
    fail "$binary keeps a library search path: $(cat "$work/rpath")"
  fi
done

# What the build filled in: no @NAME@ of the templates is left.
for file in share/man/man6/vozizora.6.gz share/man/man1/vozizora-record.1.gz share/doc/vozizora/changelog.gz \
  share/metainfo/org.vozizora.vozizora.metainfo.xml; do
  [ -f "$root/$file" ] || continue
  if placeholders=$(zcat -f "$root/$file" | grep -no '@[A-Za-z_]*@'); then
    fail "$file keeps placeholders: $(echo $placeholders)"
  fi
done

# The installed recorder, run from where it was installed.
"$built_recorder" --esc-at 10 --hashes - > "$work/want.txt" 2> "$work/want.err"
if "$root/bin/vozizora-record" --esc-at 10 --hashes - > "$work/got.txt" 2> "$work/got.err"; then
  cmp -s "$work/want.txt" "$work/got.txt" ||
    fail "installed recorder's hashes differ from the built one's: $(diff "$work/want.txt" "$work/got.txt" | head -4)"
else
  fail "installed recorder --esc-at 10 --hashes - exited $?: $(cat "$work/got.err")"
fi

if [ "$media_check" = 1 ]; then
  if "$root/bin/vozizora-record" --quiet --esc-at 10 --audio "$work/drone.wav" > "$work/audio.out" 2> "$work/audio.err"; then
    [ "$(head -c 4 "$work/drone.wav")" = RIFF ] || fail "installed recorder's --audio wrote no WAV file"
  else
    fail "installed recorder cannot write --audio: $(cat "$work/audio.err")"
  fi
  # A copy on its own has no module to load, and says which.
  mkdir "$work/alone" && cp "$root/bin/vozizora-record" "$work/alone/"
  if "$work/alone/vozizora-record" --quiet --esc-at 10 --audio "$work/alone.wav" > "$work/alone.out" 2> "$work/alone.err"; then
    fail "a lone copy of the recorder wrote --audio without its media module"
  else
    grep -q 'vozizora-media.so' "$work/alone.err" ||
      fail "a lone copy's message does not name vozizora-media.so: $(cat "$work/alone.err")"
  fi
else
  echo "note: the recorder does not look for its media module relative to itself yet; --audio from the install not checked"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "installed under DESTDIR$prefix: ${#expected[@]} files as expected"
