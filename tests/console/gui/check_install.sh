#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the desktop program's files: the program,
# a valid desktop entry offered for .xlsx, .xlsm and .xls files, valid AppStream metainfo and an
# icon that is well-formed SVG, the language catalogs and the help pages.   check_install.sh BUILD_FOLDER
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
entry=$prefix/share/applications/org.quorvane.Kendor.desktop
[[ -x $prefix/bin/kendor ]] || fail "bin/kendor not installed"
[[ -f $entry ]] || fail "desktop entry not installed"
desktop-file-validate "$entry"
grep -qx 'Exec=kendor %f' "$entry" || fail "the entry does not start kendor with the file"
for type in application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
            application/vnd.ms-excel.sheet.macroEnabled.12 application/vnd.ms-excel; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "the entry is not offered for $type"
done
appstreamcli validate --no-net "$prefix/share/metainfo/org.quorvane.Kendor.metainfo.xml" >/dev/null
xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/org.quorvane.Kendor.svg"
# The texts and help pages, where the program looks for them: share/quorvane beside bin.
for language in DEU FRA ESN RUS CHS JPN; do
  grep -q '^\[SearchForm\]' "$prefix/share/quorvane/lang/kendor_$language.ini" ||
    fail "the $language catalog is not installed"
done
xmllint --html --noout "$prefix/share/quorvane/help/kendor_ENU.html" ||
  fail "the English help page is not installed"
echo "installed desktop files are complete and valid"
