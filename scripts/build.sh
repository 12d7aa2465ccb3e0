#!/usr/bin/env bash
# Configures and builds Quorvane into a build folder: scripts/build.sh [FOLDER] [CMAKE OPTIONS...]
# KENDOR_BUILD_TARGETS="a b" builds only those targets (and what they need).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
shift || true
cmake -S "$top" -B "$top/$folder" -G Ninja "$@" >/dev/null
# shellcheck disable=SC2086
ninja -C "$top/$folder" ${KENDOR_BUILD_TARGETS:-}
