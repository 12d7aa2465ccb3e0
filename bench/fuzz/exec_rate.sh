#!/usr/bin/env bash
# Executions per CPU second of fuzz targets, on a fixed corpus and a fixed mutation seed, so
# that two builds (or two -max_len values) compare on the same inputs even on a busy machine:
#   bench/fuzz/exec_rate.sh BIN_DIR CORPUS_DIR RUNS TARGET[:MAX_LEN]...
# CORPUS_DIR holds one folder per target (e.g. a copy of ~/.cache/quorvane-fuzz/corpus); it is
# only read. Wall time is printed too, but on a shared machine only CPU time is comparable.
set -euo pipefail
bin=${1:?usage: exec_rate.sh BIN_DIR CORPUS_DIR RUNS TARGET[:MAX_LEN]...}
corpus=${2:?corpus folder}
runs=${3:?runs}
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%-28s %8s %8s %8s %10s %10s\n' target max_len execs cpu_s execs/cpu_s wall_s
for request in "$@"; do
  target=${request%%:*}
  max_len=65536
  [[ "$request" == *:* ]] && max_len=${request##*:}
  rm -rf "$scratch/new" && mkdir "$scratch/new"
  # New inputs go to the scratch folder, never into the fixed corpus.
  /usr/bin/time -f '%U %S %e' -o "$scratch/time" env KENDOR_FUZZ_SCRATCH=/dev/shm \
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    "$bin/$target" -seed=1 -runs="$runs" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
    "$scratch/new" "$corpus/$target" >"$scratch/log" 2>&1 || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
  read -r user system wall <"$scratch/time"
  awk -v t="$target" -v m="$max_len" -v e="${execs:-0}" -v u="$user" -v s="$system" -v w="$wall" \
    'BEGIN { c = u + s; printf "%-28s %8d %8d %8.1f %10.1f %10.1f\n", t, m, e, c, (c > 0 ? e / c : 0), w }'
done
