#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fetches a Debian source package for the WebAssembly build (the same code the
# native build links from Debian's binary packages) through a private APT
# configuration in the build tree (its own sources list with deb-src entries
# made from the machine's deb ones, its own state and cache), so the machine's
# own APT setup is neither needed nor changed.
#
#   fetch-debian-source.sh PACKAGE WORK_DIR CHECK_FILE
# unpacks PACKAGE into WORK_DIR/source and checks that CHECK_FILE (a path in
# the source tree) is there.
set -euo pipefail
package=$1 work=$2 check=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
apt_dir=$work/apt
rm -rf "$apt_dir" "$work/unpack"
mkdir -p "$apt_dir"/{state/lists/partial,cache/archives/partial,sources.list.d,preferences.d} "$work/unpack"

# Every deb source of the machine, as a deb-src source.
: > "$apt_dir/sources.list"
shopt -s nullglob
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
done

apt_options=(
  -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
  -o "Debug::NoLocking=1" -o "APT::Get::Only-Source=true"
)
# Root would hand the downloads to the _apt user, who cannot write here.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o "APT::Sandbox::User=root")

apt-get "${apt_options[@]}" -q update >"$work/apt-update.log" 2>&1 || {
  cat "$work/apt-update.log" >&2
  echo "fetch-debian-source: apt-get update failed" >&2
  exit 1
}
(cd "$work/unpack" && apt-get "${apt_options[@]}" -q source "$package") >"$work/apt-source.log" 2>&1 || {
  cat "$work/apt-source.log" >&2
  echo "fetch-debian-source: apt-get source $package failed (dpkg-dev unpacks it)" >&2
  exit 1
}
unpacked=$(find "$work/unpack" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -f "$unpacked/$check" ] || { echo "fetch-debian-source: no $check in $unpacked" >&2; exit 1; }
rm -rf "$work/source"
mv "$unpacked" "$work/source"
rm -rf "$work/unpack"
