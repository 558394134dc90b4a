#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the show natively and in WebAssembly under node and compares what both
# write, byte for byte; on a difference it names the first line or sample.
#
#   compare-native.sh hashes|writes|drone ESC_AT|none
# with NATIVE_RECORD, NATIVE_DRONE, WASM_RECORD (the .js) and NODE in the
# environment.
set -euo pipefail
what=$1 esc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=()
[ "$esc" = none ] || keys=(--esc-at "$esc")

for tool in "$NATIVE_RECORD" "$NATIVE_DRONE"; do
  [ -x "$tool" ] || { echo "missing $tool: build the native default preset first (./dev.sh test-web does)" >&2; exit 1; }
done

case $what in
  hashes)
    "$NATIVE_RECORD" --quiet "${keys[@]}" --hashes "$work/native" > "$work/native.out"
    "$NODE" "$WASM_RECORD" "${keys[@]}" --hashes "$work/wasm" > "$work/wasm.out"
    ;;
  writes)
    "$NATIVE_RECORD" --quiet "${keys[@]}" --opl-log "$work/native" > "$work/native.out"
    "$NODE" "$WASM_RECORD" "${keys[@]}" --opl-log "$work/wasm" > "$work/wasm.out"
    ;;
  drone)
    "$NATIVE_DRONE" "${keys[@]}" "$work/native" > "$work/native.out"
    "$NODE" "$WASM_RECORD" "${keys[@]}" --drone "$work/wasm" > "$work/wasm.out"
    ;;
  *) echo "unknown comparison $what" >&2; exit 2 ;;
esac

cmp -s "$work/native.out" "$work/wasm.out" || {
  echo "standard output differs: native '$(cat "$work/native.out")', wasm '$(cat "$work/wasm.out")'" >&2
  exit 1
}
if ! cmp -s "$work/native" "$work/wasm"; then
  if [ "$what" = drone ]; then
    byte=$(cmp "$work/native" "$work/wasm" | sed -n 's/.*byte \([0-9]*\).*/\1/p')
    echo "drone differs from sample $(( (${byte:-1} - 1) / 4 )) (native $(stat -c %s "$work/native") bytes, wasm $(stat -c %s "$work/wasm") bytes)" >&2
  else
    echo "first difference (native, then wasm):" >&2
    diff "$work/native" "$work/wasm" | head -n 4 >&2 || true
    echo "native $(wc -l < "$work/native") lines, wasm $(wc -l < "$work/wasm") lines" >&2
  fi
  exit 1
fi
echo "$what equal, esc $esc: $(wc -c < "$work/native") bytes"
