#!/usr/bin/env bash
# The executions and seconds of every fuzz run so far, per target, from the runs fuzz/run.sh
# recorded in $KENDOR_FUZZ_DIR/runs.tsv: fuzz/totals.sh [TARGET]. One line per target:
# target, executions, seconds, CPU seconds (runs recorded before those were kept count none).
set -euo pipefail
work=${KENDOR_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-fuzz}
[[ -f "$work/runs.tsv" ]] || exit 0
awk -F'\t' -v only="${1:-}" '
  only == "" || $2 == only { runs[$2] += $3; seconds[$2] += $4; cpu[$2] += $5 }
  END { for (t in runs) printf "%s\t%d\t%d\t%d\n", t, runs[t], seconds[t], cpu[t] }' \
  "$work/runs.tsv" | sort
