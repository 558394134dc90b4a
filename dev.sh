#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh Debian 12 machine and builds: `./dev.sh test` runs the tests,
# `./dev.sh run` plays the show, `./dev.sh record` runs the recorder,
# `./dev.sh package` builds the two .debs, `./dev.sh web`
# builds the browser version and serves it on 127.0.0.1 (`test-web` tests it,
# `web-long-run` plays it whole in headless Chromium and Firefox,
# `web-lighthouse` audits it). All are safe to repeat.
set -euo pipefail
# `run` and `record` start their program in the caller's working folder, so
# relative names on their command lines mean what the caller meant.
caller=$PWD
cd "$(dirname "$0")"
checkout=$PWD

# What building and playing the show needs.
packages=(
  build-essential cmake ninja-build pkg-config
  libcli11-dev libxxhash-dev zlib1g-dev console-setup-linux
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libpng-dev
  libsdl2-dev libadplug-dev libasound2-dev
)
# The tests and benchmarks, on top.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libswscale-dev libx11-dev)
# Building the .debs (file: CPack's dependency scan).
package_packages=(file)
# Checking them, and playing the installed window under Xvfb.
package_test_packages=(debootstrap lintian desktop-file-utils appstream man-db groff-base xvfb xdotool)

install_packages() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
}

# The browser build: Debian's emscripten, and node to assemble and serve the
# site (its icons are drawn by the native build's icon tool).
web_packages=(emscripten nodejs)
# The page's tests, on top: GoogleTest's source for the WebAssembly tests,
# Chromium and Firefox ESR (and a font for the page), PulseAudio for the
# private null sink they play into, npm for puppeteer-core (npm comes with
# Debian's nodejs only as its own package).
web_test_packages=(googletest chromium firefox-esr pulseaudio fonts-dejavu-core)
command -v npm >/dev/null 2>&1 || web_test_packages+=(npm)

# Builds the web preset (all of it, or the targets given as --target NAME).
web_build() {
  install_packages "${web_packages[@]}"
  build default --target vz_icon
  build web "$@"
}

# The browser build and what its tests need: puppeteer-core, exactly as the
# lockfile pins it (again only when the lockfile changed: npm ci starts from
# nothing).
web_setup() {
  install_packages "${web_packages[@]}" "${web_test_packages[@]}"
  web_build "$@"
  (cd tests/web/browser &&
    if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
      npm ci --no-audit --no-fund --loglevel=error
    fi)
}

build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

package() {
  install_packages "${package_packages[@]}" "$@"
  build package
  rm -f build-package/packages/vozizora_*.deb build-package/packages/vozizora-media_*.deb
  cpack --preset package >build-package/cpack.log || { cat build-package/cpack.log >&2; exit 1; }
  deb=$(ls build-package/packages/vozizora_*.deb)
  media_deb=$(ls build-package/packages/vozizora-media_*.deb)
}

case "${1:-}" in
  test)
    install_packages "${test_packages[@]}" xvfb xdotool
    build default
    ctest --preset default
    ;;
  test-asan)
    install_packages "${test_packages[@]}"
    build asan
    ctest --preset asan
    ;;
  run)
    install_packages
    build default --target vozizora
    shift
    cd "$caller"
    exec "$checkout/build/apps/vozizora/vozizora" "$@"
    ;;
  record)
    # The recorder and its media module from the build (the build's messages
    # on standard error, so `./dev.sh record --hashes -` pipes only the hashes).
    install_packages >&2
    build default --target vozizora-record >&2
    shift
    cd "$caller"
    exec "$checkout/build/apps/vozizora-record" "$@"
    ;;
  package)
    package
    echo "$deb"
    echo "$media_deb"
    ;;
  test-package)
    # Also installs the .debs into a fresh Debian 12 root and plays the window
    # there: needs root, and a few minutes, most of them debootstrap's.
    package "${package_test_packages[@]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    media_check=$(cat build-package/packaging/media-check)
    "${sudo[@]}" tests/packaging/package_test.sh "$deb" "$media_deb" build-package/apps/vozizora-record \
      "$(dpkg-deb -f "$deb" Version)" "$media_check" build-package/debootstrap-cache
    ;;
  web)
    # ./dev.sh web [PORT [HOST]]: HOST 0.0.0.0 (or this machine's address)
    # lets other machines on the network reach it.
    web_build --target site
    port=${2:-8000}
    host=${3:-127.0.0.1}
    echo "The static site is in build-web/site/; open the URL below (Ctrl-C stops the server)."
    exec node apps/web/serve.mjs build-web/site "$port" "$host"
    ;;
  test-web)
    install_packages "${web_packages[@]}" "${web_test_packages[@]}"
    # The native build the WebAssembly one is compared with.
    build default
    web_setup
    ctest --preset web
    ;;
  web-long-run)
    # The whole show in headless Chromium, then in Firefox ESR, each with its
    # figures and a screenshot of each act in SHOTS_DIR/ENGINE: a benchmark,
    # too long for the tests (BROWSER=chromium or firefox plays only that one).
    install_packages "${web_packages[@]}" "${web_test_packages[@]}"
    build default --target vozizora-record
    web_setup --target site
    shots=${2:-build-web/shots}
    for engine in ${BROWSER:-chromium firefox}; do
      BROWSER=$engine SITE_DIR=$PWD/build-web/site NATIVE_RECORD=$PWD/build/apps/vozizora-record \
        node tests/web/browser/long_run.mjs "$shots/$engine"
    done
    ;;
  web-lighthouse)
    # Lighthouse's accessibility and best-practice scores of the page in
    # headless Chromium; the full reports in REPORT_DIR when given.
    install_packages "${web_packages[@]}" "${web_test_packages[@]}"
    web_setup --target site
    SITE_DIR=$PWD/build-web/site node tests/web/browser/lighthouse.mjs "${2:-}"
    ;;
  *)
    echo "usage: ./dev.sh test | test-asan | run [OPTIONS] | record [OPTIONS] | package | test-package | web [PORT [HOST]] | test-web | web-long-run [SHOTS_DIR] | web-lighthouse [REPORT_DIR]" >&2
    exit 2
    ;;
esac
