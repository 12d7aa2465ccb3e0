#!/bin/sh
# Throughput of pallis on a damaged file (random bytes holding a few members) and on a healthy
# archive, beside `cat FILE > /dev/null` and `zip -FF` on the same files.
#
# Usage: bench/zip_engine/run_bench.sh BUILD_DIR [SIZE_MIB]
# BUILD_DIR must be configured with -DKENDOR_BUILD_BENCH=ON; the targets are built here.
set -eu
build=${1:?usage: run_bench.sh BUILD_DIR [SIZE_MIB]}
size=${2:-200}
ninja -C "$build" pallis pallis_bench_inputs pallis_bench_run >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/pallis_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/pallis_bench_inputs" "$work" "$size"

# Wall seconds of the best of three runs of a shell command.
best_of_three() {
  best=""
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    sh -c "$1" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

rate() { echo "scale=1; $1 / 1048576 / $2" | bc -l; }

printf '%-12s %-34s %10s %10s\n' input run seconds MB/s
for input in random healthy; do
  file="$work/$input.zip"
  bytes=$(stat -c %s "$file")
  cat "$file" >/dev/null  # page cache warm for every run
  t=$(best_of_three "cat '$file' > /dev/null")
  printf '%-12s %-34s %10.4f %10s\n' "$input" "cat > /dev/null" "$t" "$(rate "$bytes" "$t")"
  t=$(best_of_three "'$build/bin/pallis_bench_run' '$build/lib/libpallis.so' '$file' /dev/null")
  printf '%-12s %-34s %10.4f %10s\n' "$input" "pallis -> /dev/null" "$t" "$(rate "$bytes" "$t")"
  t=$(best_of_three "rm -f '$work/out.zip'; '$build/bin/pallis_bench_run' '$build/lib/libpallis.so' '$file' '$work/out.zip'")
  printf '%-12s %-34s %10.4f %10s\n' "$input" "pallis -> file" "$t" "$(rate "$bytes" "$t")"
  t=$(best_of_three "rm -f '$work/ff.zip'; yes | zip -FF '$file' --out '$work/ff.zip'")
  printf '%-12s %-34s %10.4f %10s\n' "$input" "zip -FF -> file" "$t" "$(rate "$bytes" "$t")"
  "$build/bin/pallis_bench_run" "$build/lib/libpallis.so" "$file" "$work/out.zip" | sed "s/^/  $input pallis: /"
  rm -f "$work/out.zip" "$work/ff.zip"
done
