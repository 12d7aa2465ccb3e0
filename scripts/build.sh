#!/usr/bin/env bash
# Configures and builds Quorvane into a build folder: scripts/build.sh [FOLDER] [CMAKE OPTIONS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
shift || true
cmake -S "$top" -B "$top/$folder" -G Ninja "$@" >/dev/null
ninja -C "$top/$folder"
