#!/bin/sh
# ombrel on a generated workbook of about 1,000,000 cells beside LibreOffice converting the same
# file to .xlsx: whole-run time and peak memory of each, and where ombrel's time goes.
# Usage: run_bench.sh BUILD_DIR [CELLS]
set -eu
build=${1:?usage: run_bench.sh BUILD_DIR [CELLS]}
cells=${2:-1000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tool="$build/bin/xls_bench_tool"

"$tool" generate "$work/book.xls" "$cells"
echo "input: $cells cells, $(stat -c %s "$work/book.xls") bytes"

/usr/bin/time -f "ombrel_time %e\nombrel_peak_kib %M" -o "$work/ombrel.time" \
  "$tool" repair "$work/book.xls" "$work/ombrel.xlsx" > "$work/ombrel.phases"

# The first LibreOffice run creates its profile; the second one is measured.
for run in warm measured; do
  rm -rf "$work/lo-out"
  /usr/bin/time -f "lo_time %e\nlo_peak_kib %M" -o "$work/lo.time" \
    soffice --headless --norestore "-env:UserInstallation=file://$work/lo-profile" \
    --convert-to xlsx --outdir "$work/lo-out" "$work/book.xls" > /dev/null 2>&1
done

value() { sed -n "s/^$1 //p" "$2"; }
ot=$(value ombrel_time "$work/ombrel.time"); om=$(value ombrel_peak_kib "$work/ombrel.time")
lt=$(value lo_time "$work/lo.time"); lm=$(value lo_peak_kib "$work/lo.time")
printf '%-22s %10s %14s\n' "" "time (s)" "peak (MiB)"
printf '%-22s %10s %14d\n' "ombrel (whole run)" "$ot" $((om / 1024))
printf '%-22s %10s %14d\n' "LibreOffice headless" "$lt" $((lm / 1024))
awk -v a="$lt" -v b="$ot" 'BEGIN { printf "ombrel is %.1f times faster\n", a / b }'
echo "ombrel phases:"
sed 's/^/  /' "$work/ombrel.phases"
