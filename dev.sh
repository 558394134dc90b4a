#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds: `./dev.sh test` runs the tests,
# `./dev.sh run` plays the show, `./dev.sh web` builds the browser version and
# serves it on 127.0.0.1. All are safe to repeat.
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

# The browser build: Debian's emscripten and Chromium (and a font for its page),
# GoogleTest's source for the WebAssembly tests, node and npm for the page's
# tests (npm comes with Debian's nodejs only as its own package).
web_packages=(emscripten chromium fonts-dejavu-core googletest nodejs)
command -v npm >/dev/null 2>&1 || web_packages+=(npm)

web_setup() {
  install_packages "${web_packages[@]}"
  build web
  # puppeteer-core for the page's tests, exactly as the lockfile pins it.
  (cd tests/web/browser && npm ci --no-audit --no-fund --loglevel=error)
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
    if [ -x build/apps/vozizora/vozizora ]; then
      exec build/apps/vozizora/vozizora "$@"
    else
      exec build/apps/vozizora-record "$@"
    fi
    ;;
  web)
    web_setup
    port=${2:-8000}
    echo "The static site is in build-web/site/; open the URL below (Ctrl-C stops the server)."
    exec node apps/web/serve.mjs build-web/site "$port"
    ;;
  test-web)
    install_packages "${web_packages[@]}"
    # The native build the WebAssembly one is compared with.
    build default
    web_setup
    ctest --preset web
    ;;
  *)
    echo "usage: ./dev.sh test | test-asan | run | web [PORT] | test-web" >&2
    exit 2
    ;;
esac
