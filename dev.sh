#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds: `./dev.sh test` runs the tests,
# `./dev.sh run` plays the show. Both are safe to repeat.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libxxhash-dev zlib1g-dev console-setup-linux
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libpng-dev
  libsdl2-dev libadplug-dev libasound2-dev libx11-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}

case "${1:-}" in
  test)
    install_packages xvfb xdotool
    build default
    ctest --preset default
    ;;
  test-asan)
    install_packages
    build asan
    ctest --preset asan
    ;;
  run)
    install_packages
    build default
    shift
    exec build/apps/vozizora/vozizora "$@"
    ;;
  *)
    echo "usage: ./dev.sh test | test-asan | run" >&2
    exit 2
    ;;
esac
