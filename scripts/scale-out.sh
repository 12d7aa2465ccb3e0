#!/usr/bin/env bash
# Repairs a list of workbooks across several machines with GNU parallel, one kendor-cli batch per
# shard of the list, and merges their JSON lines into one report in the list's order.
#
#   scripts/scale-out.sh --hosts FILE --list LIST --output-dir DIR --report FILE [--shards N]
#                        [-- KENDOR-CLI OPTIONS...]
#
# FILE lists the machines as GNU parallel's --sshloginfile does (user@host, or ":" for this
# one). LIST, DIR and the workbooks must have the same paths on every machine (a shared mount),
# and kendor-cli must be installed there (KENDOR_CLI names another program path). The list is
# cut into N shards (four per machine by default) by `kendor-cli batch --shard`, so each file
# is repaired exactly once; each machine repairs one shard at a time, on all its processors.
# Run again with the same arguments to resume: shards already done (in DIR/.scale-out/joblog)
# are not run again. Exit status: 0 when every file was repaired, 1 when some were not, 2 bad
# usage.
set -euo pipefail

usage() {
  echo "Usage: scripts/scale-out.sh --hosts FILE --list LIST --output-dir DIR --report FILE" \
    "[--shards N] [-- KENDOR-CLI OPTIONS...]" >&2
  exit 2
}

hosts='' list='' output='' report='' shards=''
while (($#)); do
  case $1 in
    --hosts) hosts=${2:-} ;;
    --list) list=${2:-} ;;
    --output-dir) output=${2:-} ;;
    --report) report=${2:-} ;;
    --shards) shards=${2:-} ;;
    --) shift; break ;;
    *) usage ;;
  esac
  (($# >= 2)) || usage
  shift 2
done
[[ -n $hosts && -n $list && -n $output && -n $report ]] || usage
[[ -r $hosts && -r $list ]] || { echo "scale-out: cannot read '$hosts' or '$list'" >&2; exit 2; }
command -v parallel >/dev/null || { echo "scale-out: GNU parallel is missing (apt-get install parallel)" >&2; exit 2; }

machines=$(grep -cv '^[[:space:]]*\(#\|$\)' "$hosts" || true)
((machines > 0)) || { echo "scale-out: '$hosts' names no machine" >&2; exit 2; }
shards=${shards:-$((machines * 4))}
[[ $shards =~ ^[1-9][0-9]*$ ]] || usage

# Absolute paths: the remote shells start in their own home folders.
list=$(realpath "$list")
mkdir -p "$output"
output=$(realpath "$output")
state="$output/.scale-out"
mkdir -p "$state"

# The program and its options, quoted for the remote shell.
cli=$(printf '%q ' "${KENDOR_CLI:-kendor-cli}" batch --from-list "$list" --output-dir "$output" \
  --json --yes "$@")

status=0
# One job slot per machine: each batch already uses every processor of its machine. The joblog
# makes a second run skip the shards that finished; each shard's lines are kept in its own file.
seq 0 $((shards - 1)) |
  parallel --sshloginfile "$hosts" --jobs 1 --joblog "$state/joblog" --resume \
    --results "$state/shard-{}.jsonl" "$cli --shard {}/$shards" >/dev/null || status=$?
# parallel's exit status counts the failed jobs (a batch exits 1 when a file was not repaired);
# more than 100 means it could not run at all.
if ((status > 100)); then
  echo "scale-out: GNU parallel failed (exit $status)" >&2
  exit "$status"
fi

merged=0
/usr/bin/python3 - "$list" "$state" "$report" <<'PYTHON' || merged=$?
import glob, json, os, sys
list_path, state, report = sys.argv[1:4]
by_source = {}
for path in glob.glob(os.path.join(state, "shard-*.jsonl")):
    with open(path, encoding="utf-8") as shard:
        for line in shard:
            if line.strip():
                row = json.loads(line)
                by_source[row["source"]] = line if line.endswith("\n") else line + "\n"
with open(list_path, encoding="utf-8") as listed:
    files = [line.rstrip("\r\n") for line in listed if line.strip()]
missing = [f for f in files if f not in by_source]
with open(report, "w", encoding="utf-8") as out:
    for f in files:
        if f in by_source:
            out.write(by_source[f])
for f in missing:
    print(f"scale-out: no report for {f}", file=sys.stderr)
sys.exit(1 if missing else 0)
PYTHON
((status == 0 && merged == 0)) || exit 1
