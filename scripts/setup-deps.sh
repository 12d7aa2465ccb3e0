#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorvane need, when they are missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config binutils     # build
  libgtest-dev libgmock-dev libbenchmark-dev    # tests and benchmarks
  zlib1g-dev                                    # inflate in the unpacker
  libminizip-dev                                # the ZIP writer of the .xlsx output
  libicu-dev                                    # Unicode case folding of sheet and defined names
  libxlsxwriter-dev                             # the benchmarks' reference writer
  python3 python3-openpyxl python3-xlrd         # independent readers that check outputs
  libreoffice-calc-nogui                        # a second independent reader (headless)
  zip unzip                                     # archive checks
)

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
