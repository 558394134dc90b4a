#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fetches the FM chip's emulator core for the WebAssembly build: Debian's adplug
# source package, the same code the native build links as libadplug.
#
#   fetch-fm-core.sh WORK_DIR     unpacks into WORK_DIR/source
set -euo pipefail
exec "$(dirname "$0")/fetch-debian-source.sh" adplug "$1" src/nukedopl.c
