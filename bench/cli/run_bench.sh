#!/usr/bin/env bash
# The program a user runs, kendor-cli repair, beside LibreOffice headless converting the same
# file, on two generated workbooks of 1,000,000 cells (.xlsx and .xls). Each is run RUNS times
# (5 by default); the script prints the median and the spread of wall time, the median processor
# time, peak memory and context switches (voluntary and involuntary) of each, and the ratios.
# LibreOffice's profile is made by an untimed conversion before the timed runs, as a user who
# scripts it has one (a fresh profile adds seconds to its first start). kendor-cli runs as a
# user gets it (as many threads as processors) and, for reference, with KENDOR_THREADS=1.
# Usage: bench/cli/run_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
cli="$build/bin/kendor-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_workbooks.py" "$work"

# LibreOffice's profile, made once: every timed run starts it as a returning user does.
printf 'a\n1\n' > "$work/warm.csv"
soffice --headless --norestore "-env:UserInstallation=file://$work/lo-profile" \
  --convert-to xlsx --outdir "$work/lo-out" "$work/warm.csv" > /dev/null 2>&1

# One timed run: appends "wall cpu peak_kib switches" to FILE.
timed() {
  local file=$1
  shift
  /usr/bin/time -f "%e %U %S %M %w %c" -o "$work/time" "$@" > /dev/null 2>&1 || true
  awk '{ printf "%s %.2f %s %d\n", $1, $2 + $3, $4, $5 + $6 }' "$work/time" >> "$file"
}

# median, minimum and maximum of column COLUMN of FILE.
stats() {
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %s %s\n", m, v[1], v[NR] }'
}

report() {
  local name=$1 file=$2
  read -r wall low high < <(stats "$file" 1)
  read -r cpu _ _ < <(stats "$file" 2)
  read -r peak _ _ < <(stats "$file" 3)
  read -r switches _ _ < <(stats "$file" 4)
  local noisy=""
  awk -v m="$wall" -v l="$low" -v h="$high" 'BEGIN { exit !(h - l > m / 10) }' && noisy="  (noisy)"
  printf '%-34s %8s %15s %9s %11d %9d%s\n' "$name" "$wall" "$low-$high" "$cpu" $((peak / 1024)) \
    "${switches%.*}" "$noisy"
  echo "$wall $peak" > "$file.median"
}

for book in book.xlsx book.xls; do
  source="$work/$book"
  : > "$work/ours" && : > "$work/theirs" && : > "$work/one-thread"
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.xlsx"
    timed "$work/ours" "$cli" repair "$source" -o "$work/out.xlsx" --yes -q
    rm -f "$work/out.xlsx"
    timed "$work/one-thread" env KENDOR_THREADS=1 "$cli" repair "$source" -o "$work/out.xlsx" --yes -q
    rm -rf "$work/lo-out"
    timed "$work/theirs" soffice --headless --norestore \
      "-env:UserInstallation=file://$work/lo-profile" --convert-to xlsx --outdir "$work/lo-out" \
      "$source"
  done
  echo "$book: $(stat -c %s "$source") bytes, 1,000,000 cells, $runs runs each"
  printf '%-34s %8s %15s %9s %11s %9s\n' "" "wall (s)" "spread (s)" "cpu (s)" "peak (MiB)" \
    "switches"
  report "kendor-cli repair" "$work/ours"
  report "kendor-cli repair, one thread" "$work/one-thread"
  report "LibreOffice headless --convert-to" "$work/theirs"
  read -r ourWall ourPeak < "$work/ours.median"
  read -r theirWall theirPeak < "$work/theirs.median"
  awk -v a="$theirWall" -v b="$ourWall" -v c="$ourPeak" -v d="$theirPeak" \
    'BEGIN { printf "kendor-cli is %.1f times faster, with %.2f of the memory\n\n", a / b, c / d }'
done
echo "(noisy): the wall times' spread exceeds a tenth of their median, so the machine's noise makes"
echo "that median and its ratio unreliable; processor time and peak memory vary far less."
