#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds: `./dev.sh test` runs the tests,
# `./dev.sh run` plays the show, `./dev.sh package` builds the .deb. All are safe
# to repeat.
set -euo pipefail
cd "$(dirname "$0")"

# What building and playing the show needs.
packages=(
  build-essential cmake ninja-build pkg-config
  libcli11-dev libxxhash-dev zlib1g-dev console-setup-linux
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libpng-dev
  libsdl2-dev libadplug-dev libasound2-dev
)
# The tests and benchmarks, on top.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libswscale-dev libx11-dev)
# Building the .deb (file: CPack's dependency scan) and checking it.
package_packages=(file)
package_test_packages=(debootstrap lintian desktop-file-utils appstream man-db groff-base)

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

build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" "$@"
}

package() {
  install_packages "${package_packages[@]}" "$@"
  build package
  rm -f build-package/packages/vozizora_*.deb
  cpack --preset package >build-package/cpack.log || { cat build-package/cpack.log >&2; exit 1; }
  deb=$(ls build-package/packages/vozizora_*.deb)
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
    exec build/apps/vozizora/vozizora "$@"
    ;;
  package)
    package
    echo "$deb"
    ;;
  test-package)
    # Also installs the .deb into a fresh Debian 12 root: needs root, and a few
    # minutes, most of them debootstrap's.
    package "${package_test_packages[@]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    media_check=$(cat build-package/packaging/media-check)
    "${sudo[@]}" tests/packaging/package_test.sh "$deb" build-package/apps/vozizora-record \
      "$(dpkg-deb -f "$deb" Version)" "$media_check" build-package/debootstrap-cache
    ;;
  *)
    echo "usage: ./dev.sh test | test-asan | run [OPTIONS] | package | test-package" >&2
    exit 2
    ;;
esac
