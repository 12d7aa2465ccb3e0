#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and runs every test; then does the same with
# AddressSanitizer and UndefinedBehaviorSanitizer (skip that pass with KENDOR_SKIP_SANITIZE=1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
jobs=$(nproc)

"$top/scripts/build.sh" build
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

if [[ "${KENDOR_SKIP_SANITIZE:-0}" != 1 ]]; then
  "$top/scripts/build.sh" build-sanitize -DKENDOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$jobs" --label-exclude oracle
fi
