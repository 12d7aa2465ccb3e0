#!/bin/sh
# damage_peers.sh -- the damage suite's files through tessary and through the tools a user could
# turn to instead: LibreOffice headless, Gnumeric's ssconvert, and Info-ZIP's `zip -FF` followed
# by a strict reader (openpyxl). Prints the cells each recovers per damage kind, out of the
# intact workbook's non-empty cells (equal value, same sheet and address, read by openpyxl).
#
#   bench/xlsx_engine/damage_peers.sh BUILD_FOLDER [WORK_FOLDER]
#
# Needs: soffice, ssconvert (Debian package gnumeric), zip, /usr/bin/python3 with openpyxl.
set -u
build=$(cd "${1:?usage: damage_peers.sh BUILD_FOLDER [WORK_FOLDER]}" && pwd)
work=${2:-${TMPDIR:-/tmp}/tessary_damage_peers}
here=$(cd "$(dirname "$0")" && pwd)
cells="$here/../../tests/xlsx_engine/workbook_cells.py"
rm -rf "$work" && mkdir -p "$work/files" "$work/out"

# The damage suite writes its damaged files (and intact.xlsx) when asked to keep them.
KENDOR_DAMAGE_KEEP="$work/files" "$build/bin/tessary_damage_test" > "$work/suite.log" 2>&1

tessary() {
  /usr/bin/python3 - "$build/lib/libtessary.so" "$1" "$2" <<'PY'
import ctypes, sys
library = ctypes.CDLL(sys.argv[1])
wide = lambda text: ctypes.c_char_p((text + "\0").encode("utf-16-le"))
library.ProcessZIPFile(wide(sys.argv[2]), wide(sys.argv[3]))
PY
}

libreoffice() {
  rm -rf "$work/lo" && mkdir -p "$work/lo"
  timeout 120 soffice --headless --norestore "-env:UserInstallation=file://$work/lo_profile" \
    --convert-to xlsx --outdir "$work/lo" "$1" > /dev/null 2>&1
  [ -f "$work/lo/$(basename "$1")" ] && mv "$work/lo/$(basename "$1")" "$2"
}

gnumeric() { timeout 120 ssconvert "$1" "$2" > /dev/null 2>&1; }

zipff() {
  rm -f "$work/ff.zip"
  yes | timeout 120 zip -FF "$1" --out "$work/ff.zip" > /dev/null 2>&1
  [ -f "$work/ff.zip" ] && cp "$work/ff.zip" "$2"
}

count() {  # matched cells of the intact workbook in $1, or 0 when there is no readable output
  if [ -f "$1" ]; then
    /usr/bin/python3 "$cells" compare "$work/files/intact.xlsx" "$1" | awk '{print ($1 == "unreadable") ? 0 : $1}'
  else
    echo 0
  fi
}

total=$(/usr/bin/python3 "$cells" compare "$work/files/intact.xlsx" "$work/files/intact.xlsx" | awk '{print $2}')
printf '%-30s %9s %12s %9s %14s   (of %s cells)\n' "damage kind" tessary libreoffice gnumeric "zip -FF+strict" "$total"
for file in "$work"/files/*.xlsx; do
  kind=$(basename "$file" .xlsx)
  [ "$kind" = intact ] && continue
  for tool in tessary libreoffice gnumeric zipff; do
    "$tool" "$file" "$work/out/$kind.$tool.xlsx"
  done
  printf '%-30s %9s %12s %9s %14s\n' "$kind" "$(count "$work/out/$kind.tessary.xlsx")" \
    "$(count "$work/out/$kind.libreoffice.xlsx")" "$(count "$work/out/$kind.gnumeric.xlsx")" \
    "$(count "$work/out/$kind.zipff.xlsx")"
done
