#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvane need, when they are missing;
# with the argument "demo", only those that building the programs and running the demo need;
# with "fuzz", those and what the fuzz targets need (fuzz/run.sh).
set -euo pipefail

# What building the programs and the demo needs.
packages=(
  cmake g++ ninja-build pkg-config binutils     # build
  libgtest-dev libgmock-dev                     # the test suite's framework (configure needs it)
  zlib1g-dev                                    # inflate in the unpacker
  libminizip-dev                                # the ZIP writer of the .xlsx output
  libisal-dev                                   # igzip: deflates the output's parts, checks members' checksums
  libicu-dev                                    # Unicode case folding of sheet and defined names
  python3 python3-openpyxl                      # the demo's sample workbook; reads outputs back
  qt6-base-dev                                  # Qt Core, Widgets and Network: the settings, the desktop console, its update check
  qt6-translations-l10n                         # Qt's own dialogs and buttons in the console's languages
  fonts-droid-fallback                          # Chinese and Japanese glyphs for the console's texts
)
# The fuzz targets: clang with libFuzzer's runtime, and xlrd for the seeds of legacy workbooks.
if [[ "${1:-all}" == fuzz ]]; then
  packages+=(clang libclang-rt-14-dev python3-xlrd)
# What the tests and benchmarks need besides: "setup-deps.sh demo" leaves these out.
elif [[ "${1:-all}" != demo ]]; then
  packages+=(
    libbenchmark-dev                            # benchmarks
    libxlsxwriter-dev                           # the benchmarks' reference writer
    python3-xlsxwriter python3-xlwt             # the whole-program benchmark's workbooks
    python3-xlrd                                # an independent reader of .xls outputs
    libreoffice-calc-nogui                      # a second independent reader (headless)
    zip unzip                                   # archive checks
    parallel                                    # scripts/scale-out.sh: many files across machines
    lintian                                     # Debian's checks of the package (scripts/check-package.sh)
    libqt6test6                                 # QTest: the desktop window's tests
    xvfb                                        # a virtual X server for scripts/screenshots.sh
    openssl                                     # the update check's HTTPS test makes its own certificate
    desktop-file-utils appstream                # validate the desktop entry and the metainfo
  )
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "error: installing packages needs root; run as root or install them yourself" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
