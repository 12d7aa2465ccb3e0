#!/usr/bin/env bash
# The long fuzz campaign: runs the targets one at a time through fuzz/run.sh, in runs of
# $KENDOR_FUZZ_CHUNK seconds (default 1800, so runs.tsv and the corpus keep up with it), until
# each has its goal: 10,000,000 executions or 2 hours of processor time in all (fuzz/totals.sh):
# at idle priority the elapsed time says little about how long a target was fuzzed. A run that ends
# with a finding moves the campaign on to the next target; the target gets another pass once
# the others are done, so one crash that every run finds again cannot hold the campaign up.
#   fuzz/campaign.sh [TARGET...]   (default: formula_parser, then the file-level targets)
# Meant to run detached at idle priority, e.g.
#   setsid nohup chrt -i 0 nice -n 19 fuzz/campaign.sh >>~/.cache/quorvane-fuzz/campaign.log 2>&1 &
set -uo pipefail
main() {
top=$(cd "$(dirname "$0")/.." && pwd)
chunk=${KENDOR_FUZZ_CHUNK:-1800}
goal_runs=${KENDOR_FUZZ_GOAL_RUNS:-10000000}
goal_seconds=${KENDOR_FUZZ_GOAL_SECONDS:-7200}
passes=${KENDOR_FUZZ_PASSES:-3}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(formula_parser_fuzzer pallis_rebuild_fuzzer unpack_fuzzer
                                      tessary_sheet_fuzzer ombrel_workbook_fuzzer)

# Whether TARGET has reached its goal in executions or in processor time.
reached_goal() {
  local runs cpu
  IFS=$'\t' read -r _ runs _ cpu < <("$top/fuzz/totals.sh" "$1")
  ((${runs:-0} >= goal_runs || ${cpu:-0} >= goal_seconds))
}

echo "$(date -Iseconds) campaign starts (pid $$): ${targets[*]}; runs of ${chunk}s"
for ((pass = 1; pass <= passes; pass++)); do
  left=0
  for target in "${targets[@]}"; do
    while ! reached_goal "$target"; do
      echo "$(date -Iseconds) pass $pass: $target for ${chunk}s"
      if ! "$top/fuzz/run.sh" "$target" "$chunk"; then
        echo "$(date -Iseconds) $target stopped on a finding; on to the next target"
        left=1
        break
      fi
    done
  done
  ((left)) || break
done
echo "$(date -Iseconds) campaign ends; totals (target, executions, seconds, CPU seconds):"
"$top/fuzz/totals.sh"
}

# All of the script is read before any of it runs: editing it cannot disturb the running copy.
main "$@"
exit
