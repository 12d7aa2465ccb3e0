#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, coverage, ASan/UBSan) in build-fuzz and runs them one at a
# time: fuzz/run.sh TARGET|all SECONDS [EXTRA LIBFUZZER FLAGS...]. Each target starts from its
# seeds (fuzz/make_seeds.sh) and keeps what it learns in $KENDOR_FUZZ_DIR/corpus/TARGET;
# findings go to $KENDOR_FUZZ_DIR/findings/TARGET. Prints, per target, the executions and
# seconds of this run, the totals so far (runs.tsv, fuzz/totals.sh) and the findings.
set -euo pipefail
main() {
top=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?usage: fuzz/run.sh TARGET|all SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET|all SECONDS}
shift 2
work=${KENDOR_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-fuzz}
build=${KENDOR_FUZZ_BUILD:-$top/build-fuzz}
targets=(ombrel_workbook_fuzzer formula_decompiler_fuzzer tessary_sheet_fuzzer
         pallis_rebuild_fuzzer unpack_fuzzer formula_parser_fuzzer number_format_fuzzer
         xls_formula_compiler_fuzzer)
[[ "$what" == all ]] || targets=("$what")

# The longest input each target tries ($KENDOR_FUZZ_MAX_LEN overrides). Every execution costs
# about its input's length in scanning, so the archive and sheet targets are held to 16 KiB: that
# still holds every kind of ZIP header and XML element they read many times over, their seeds
# reach as many edges cut there as whole (within 1 %), and it doubles their executions. Read
# windows of 64 KiB and more were not crossed at the old 64 KiB cap either; their edges are the
# unit tests' work. The compound document keeps 64 KiB: its tables and directory spread over
# the whole file, and its seeds cut to 32 KiB lost 2 % of their edges for 15 % more executions.
max_len_of() {
  case $1 in
    pallis_rebuild_fuzzer | unpack_fuzzer | tessary_sheet_fuzzer) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

"$top/scripts/setup-deps.sh" fuzz
[[ -d "$work/seeds" ]] || "$top/fuzz/make_seeds.sh"
if [[ ! -f "$build/build.ninja" ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DKENDOR_BUILD_FUZZERS=ON \
    -DKENDOR_BUILD_TESTS=OFF -DKENDOR_SKIP_SUBSYSTEMS=console -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launcher[@]}" >/dev/null
fi
ninja -C "$build" "${targets[@]}" >/dev/null

status=0
# A run stopped from outside (the campaign ended with kill) leaves no scratch folder behind on
# the memory file system.
scratch=
trap '[[ -z "$scratch" ]] || rm -rf "$scratch" "$scratch.cpu"' EXIT
trap 'exit 143' TERM INT
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  findings=$work/findings/$target
  mkdir -p "$corpus" "$findings"
  scratch=$(mktemp -d "${KENDOR_FUZZ_SCRATCH_BASE:-/dev/shm}/kendor-fuzz.XXXXXX")
  log=$work/logs/$target-$(date +%Y%m%d-%H%M%S).log
  mkdir -p "$work/logs"
  marker=$work/logs/.started
  touch "$marker"
  # One process, one job: the machine is shared. Leaks are not findings of a fuzz run (the
  # sanitizer pass of the tests checks them), timeouts and out-of-memory are.
  started=$(date +%s)
  # The CPU seconds beside the elapsed ones: at idle priority on a shared machine the fuzzer
  # may get a small part of the time it runs.
  TIMEFORMAT='%U %S'
  { time KENDOR_FUZZ_SCRATCH=$scratch ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="${KENDOR_FUZZ_MAX_LEN:-$(max_len_of "$target")}" -artifact_prefix="$findings/" \
        -print_final_stats=1 "$@" "$corpus" "$work/seeds/$target" >"$log" 2>&1 || status=1; } \
    2>"$scratch.cpu"
  elapsed=$(($(date +%s) - started))
  cpu=$(awk '{ printf "%d", $1 + $2 }' "$scratch.cpu" 2>/dev/null || echo 0)
  rm -rf "$scratch" "$scratch.cpu"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  # date, target, executions, seconds, CPU seconds (older rows lack the last two: they count 0).
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -Iseconds)" "$target" "$runs" "$elapsed" "$cpu" \
    >>"$work/runs.tsv"
  IFS=$'\t' read -r _ total_runs total_seconds total_cpu < <("$top/fuzz/totals.sh" "$target")
  found=$(find "$findings" -type f -newer "$marker")
  printf '%-30s %10s executions in %6ss (%ss CPU); in all %s in %ss (%ss CPU); %d new findings, log %s\n' \
    "$target" "$runs" "$elapsed" "$cpu" "$total_runs" "$total_seconds" "$total_cpu" \
    "$(grep -c . <<<"$found" || true)" "$log"
  [[ -z "$found" ]] || sed 's/^/  /' <<<"$found"
done
exit $status
}

# All of the script is read before any of it runs, so editing it cannot disturb a running copy
# (fuzz/campaign.sh calls it for hours).
main "$@"
exit
