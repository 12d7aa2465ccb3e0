#!/usr/bin/env bash
# Screenshots of the desktop console under a virtual X server: a repair finished (also on a dark
# palette), a batch in progress, the two options sub-pages, the About page, the search window,
# and the main and search windows in German and Japanese, saved as PNG files in OUTPUT_FOLDER.
#   scripts/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]
# Needs xvfb (scripts/setup-deps.sh installs it) and the build folder (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: $0 OUTPUT_FOLDER [BUILD_FOLDER]" >&2
  exit 2
fi
mkdir -p "$1"
output=$(cd "$1" && pwd)
build=${2:-$top/build}
corpus=${KENDOR_CORPUS_DIR:-$top/../shared/corpus}

ninja -C "$build" kendor_screenshot_driver >/dev/null

# The batch rows are stand-ins in a scratch folder: the batch runs on stand-in engines, so the
# picture shows the page mid-run without touching the corpus.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
batch=()
for name in "Quarterly budget.xlsx" "Sales 2019.xls" "Inventory.xlsm"; do
  printf 'stand-in' >"$scratch/$name"
  batch+=("$scratch/$name")
done

# Settings in the scratch folder: the user's own are neither read nor changed.
XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  "$build/bin/kendor_screenshot_driver" "$output" "$corpus/poi__59021.xlsx" "${batch[@]}"
ls "$output"/*.png
