#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and repairs a damaged workbook with
# the program installed there, comparing every cell of the result with the original.
# Usage: scripts/check-package.sh [BUILD FOLDER]   (default: build)
# Needs dpkg-deb, lintian, python3-openpyxl and LibreOffice (which gives the sample its cached
# results).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-build}
[[ "$folder" = /* ]] || folder="$top/$folder"

# Only what the package holds; the test suite is not needed. KENDOR_PACKAGE_NO_BUILD=1 packs
# what is built already (the test suite runs it so).
if [[ "${KENDOR_PACKAGE_NO_BUILD:-0}" != 1 ]]; then
  KENDOR_BUILD_TARGETS="kendor-cli tessary ombrel pallis" "$top/scripts/build.sh" "$(realpath --relative-to="$top" "$folder")"
fi
(cd "$folder" && cpack -G DEB >/dev/null)
deb=$(ls -t "$folder"/quorvane_*.deb | head -n 1)
echo "Package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

fail() { echo "check-package: $*" >&2; exit 1; }
engines=$(cd "$root" && dirname "$(find usr/lib -name libtessary.so)")
for file in usr/bin/kendor-cli "$engines/libtessary.so" "$engines/libombrel.so" \
            "$engines/libpallis.so" usr/share/man/man1/kendor-cli.1.gz \
            usr/share/bash-completion/completions/kendor-cli usr/share/doc/quorvane/copyright \
            usr/share/doc/quorvane/changelog.gz; do
  [[ -e "$root/$file" ]] || fail "the package lacks /$file"
done

# Debian's own checks of a package: not one error or warning.
lintian --fail-on error,warning "$deb" || fail "lintian finds faults in the package (above)"
[[ $(dpkg-deb -c "$deb" | grep -c '\.so') -eq 3 ]] || fail "the package holds other libraries"

# Every package it depends on is one this system has (the first of each alternative).
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n "$depends" ]] || fail "the package names no dependencies"
while read -r name; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $name is not installed here"
done < <(tr ',' '\n' <<<"$depends" | sed 's/|.*//; s/(.*//; s/ //g' | grep .)
echo "Depends: $depends"

# A sample with cached formula results (LibreOffice recalculates it), cut as an interrupted
# download is: its central directory is gone.
work="$scratch/work"
mkdir -p "$work/profile/user" "$work/out"
/usr/bin/python3 "$top/scripts/make_sample_workbook.py" "$work/generated.xlsx"
cat >"$work/profile/user/registrymodifications.xcu" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
XML
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" --convert-to xlsx \
  --outdir "$work/out" "$work/generated.xlsx" >/dev/null 2>&1
original="$work/out/generated.xlsx"
[[ -s "$original" ]] || fail "LibreOffice did not write the sample"
size=$(stat -c %s "$original")
head -c $((size - 300)) "$original" >"$work/damaged.xlsx"

# The installed program, with nothing of the build tree or the user's settings in reach.
env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" TMPDIR="$work" \
  "$root/usr/bin/kendor-cli" repair "$work/damaged.xlsx" -o "$work/repaired.xlsx" --yes -q ||
  fail "the installed program did not repair the sample"
unzip -tq "$work/repaired.xlsx" >/dev/null || fail "the repaired workbook is no valid ZIP"
/usr/bin/python3 "$top/scripts/compare_workbooks.py" "$original" "$work/repaired.xlsx" ||
  fail "the repaired workbook differs from the original"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  man -l "$page" >/dev/null 2>&1 || fail "the man page $(basename "$page") does not format"
done
bash -n "$root/usr/share/bash-completion/completions/kendor-cli" || fail "the completion is no valid bash"
echo "The installed kendor-cli repaired the sample; every cell matches the original."
