#!/usr/bin/env bash
# Peak memory of kendor-cli repairing a generated .xls of about 100 MiB with dead sectors, beside
# the repair of the same file intact (the reference). The program a user runs, with its default
# options; the log goes to /dev/null as in a script. The goal is a peak under 300 MiB.
# Usage: bench/xls_engine/large_damaged_memory.sh BUILD_DIR [CELLS]
#   BUILD_DIR holds bin/kendor-cli and bin/xls_bench_tool (-DKENDOR_BUILD_BENCH=ON)
#   CELLS (5,000,000 by default) gives about 100 MiB
set -euo pipefail
build=$(cd "${1:?usage: large_damaged_memory.sh BUILD_DIR [CELLS]}" && pwd)
cells=${2:-5000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/xls-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bin/xls_bench_tool" generate "$work/intact.xls" "$cells"
cp "$work/intact.xls" "$work/damaged.xls"
# 64 dead sectors of 4 KiB spread evenly over the file; the compound-file header is spared.
/usr/bin/python3 - "$work/damaged.xls" <<'PY'
import os, sys
path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "r+b") as f:
    for i in range(1, 65):
        f.seek(size // 65 * i // 512 * 512)
        f.write(b"\0" * 4096)
PY

printf '%-10s %12s %10s %10s %11s %11s  %s\n' "" "size (MiB)" "wall (s)" "cpu (s)" "peak (MiB)" "switches" "result"
for book in intact damaged; do
  rm -f "$work/out.xlsx"
  status=0
  /usr/bin/time -f "%e %U %S %M %w %c" -o "$work/time" "$build/bin/kendor-cli" repair \
    "$work/$book.xls" -o "$work/out.xlsx" --yes > /dev/null 2>&1 || status=$?
  read -r wall user sys peak voluntary involuntary < "$work/time"
  result=$([ "$status" = 0 ] && unzip -tq "$work/out.xlsx" > /dev/null && echo "repaired, unzip -t ok" ||
    echo "exit $status")
  awk -v n="$book" -v s="$(stat -c %s "$work/$book.xls")" -v w="$wall" -v u="$user" -v y="$sys" \
    -v p="$peak" -v c="$((voluntary + involuntary))" -v r="$result" \
    'BEGIN { printf "%-10s %12.1f %10s %10.2f %11d %11d  %s\n", n, s / 1048576, w, u + y, p / 1024, c, r }'
done
echo "goal: peak under 300 MiB for the damaged file"
