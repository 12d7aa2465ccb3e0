#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets from the shared workbook corpus, into a folder
# outside the repository: fuzz/make_seeds.sh [CORPUS_DIR] (default ../shared/corpus beside the
# repository). The seeds go to $KENDOR_FUZZ_DIR/seeds (default ~/.cache/quorvane-fuzz).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$top/../shared/corpus}
work=${KENDOR_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-fuzz}
mkdir -p "$work/seeds"
/usr/bin/python3 "$top/fuzz/make_seeds.py" "$corpus" "$work/seeds"
