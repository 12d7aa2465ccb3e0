#!/usr/bin/env bash
# Installs what is missing, builds the command line and the engines, damages a freshly generated workbook and repairs it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh" demo
# Only the program and the engines it loads: the test suite is for scripts/test.sh.
KENDOR_BUILD_TARGETS="kendor-cli tessary ombrel pallis" "$top/scripts/build.sh" build

demo="$top/build/demo"
mkdir -p "$demo"
/usr/bin/python3 "$top/scripts/make_sample_workbook.py" "$demo/sample.xlsx"
# Cut the end of the package, as an interrupted download does: the central directory is gone.
size=$(stat -c %s "$demo/sample.xlsx")
head -c $((size - 300)) "$demo/sample.xlsx" >"$demo/sample-damaged.xlsx"
echo "Repairing $demo/sample-damaged.xlsx (its last 300 bytes are missing)"
status=0
"$top/build/bin/kendor-cli" repair "$demo/sample-damaged.xlsx" -o "$demo/sample-repaired.xlsx" --yes || status=$?
case $status in
  0) echo "Repaired workbook: $demo/sample-repaired.xlsx" ;;
  1) echo "The repair ran but recovered nothing (see the log above)." ;;
  *) exit "$status" ;;
esac
