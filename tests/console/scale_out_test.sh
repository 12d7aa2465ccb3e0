#!/usr/bin/env bash
# scripts/scale-out.sh as the README runs it, with two "machines" that are both this one, over
# part of the corpus: every file is repaired exactly once, the merged report equals a one-process
# batch's, and a second run resumes without repairing anything again.
# Usage: scale_out_test.sh BIN_DIR CORPUS_DIR
set -euo pipefail
bin=$1 corpus=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/scale_out.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/config" LC_ALL=C

# Every sixth workbook of the corpus: packages and legacy files, some of them damaged.
find "$corpus" -maxdepth 1 -type f \( -name '*.xls' -o -name '*.xls[xmb]' -o -name '*.xlt[xm]' \) |
  sort | awk 'NR % 6 == 1' >list.txt
printf ':\n:\n' >hosts.txt

scaled=0 single=0
KENDOR_CLI="$bin/kendor-cli" "$top/scripts/scale-out.sh" --hosts hosts.txt --list list.txt \
  --output-dir out --report report.jsonl || scaled=$?
mkdir one  # as the script makes its output folder: no question about a missing one
"$bin/kendor-cli" batch --from-list list.txt --output-dir one --json --yes >one.jsonl </dev/null ||
  single=$?
jobs_first=$(wc -l <out/.scale-out/joblog)

# Run again: the joblog holds every shard, so nothing runs and the report is the same.
cp report.jsonl first-report.jsonl
KENDOR_CLI="$bin/kendor-cli" "$top/scripts/scale-out.sh" --hosts hosts.txt --list list.txt \
  --output-dir out --report report.jsonl || true
jobs_second=$(wc -l <out/.scale-out/joblog)

/usr/bin/python3 - "$work" "$jobs_first" "$jobs_second" "$scaled" "$single" <<'PYTHON'
import collections, glob, json, os, sys
work, jobs_first, jobs_second, scaled, single_status = sys.argv[1], *map(int, sys.argv[2:])
os.chdir(work)
failures = []
files = [l.rstrip("\n") for l in open("list.txt") if l.strip()]
if len(files) < 20:
    failures.append(f"only {len(files)} corpus files listed")

# Exactly once: every listed file in one shard's lines, and in no other.
times = collections.Counter()
for path in glob.glob("out/.scale-out/shard-*.jsonl"):
    for line in open(path):
        if line.strip():
            times[json.loads(line)["source"]] += 1
for f in files:
    if times[f] != 1:
        failures.append(f"{f}: reported by {times[f]} shards")
for extra in set(times) - set(files):
    failures.append(f"{extra}: reported but not listed")

# The merged report against the one-process batch: the same rows in the same order, equal in
# everything but the time taken and the output folder's name.
def rows(path, folder):
    out = []
    for line in open(path):
        row = json.loads(line.replace(os.path.join(work, folder) + "/", "OUT/")
                         .replace(folder + "/", "OUT/"))
        row.pop("elapsedMilliseconds", None)
        row["log"] = [l for l in row["log"] if not l.startswith("Consumed time:")]
        out.append(row)
    return out
merged, single = rows("report.jsonl", "out"), rows("one.jsonl", "one")
if len(merged) != len(files):
    failures.append(f"the report has {len(merged)} rows for {len(files)} files")
if [r["source"] for r in merged] != [r["source"] for r in single]:
    failures.append("the report's order differs from the batch's")
for a, b in zip(merged, single):
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            failures.append(f"{a['source']}: {key}: {json.dumps(a.get(key))[:400]} != "
                            f"{json.dumps(b.get(key))[:400]}")
repaired = sum(r["outcome"] == "repaired" for r in single)
outputs = [f for f in os.listdir("out") if f.endswith(".xlsx")]
if len(outputs) != repaired or repaired == 0:
    failures.append(f"{len(outputs)} workbooks written for {repaired} repaired")

# The second run resumed: no shard ran again, and the report did not change.
if jobs_second != jobs_first:
    failures.append(f"the second run added {jobs_second - jobs_first} jobs to the joblog")
if open("report.jsonl").read() != open("first-report.jsonl").read():
    failures.append("the second run's report differs")
# Both say the same of the whole: 0 when every file was repaired, 1 when some were not.
if scaled != single_status:
    failures.append(f"scale-out exited {scaled}, the batch {single_status}")
for f in failures:
    print("FAIL:", f)
print(f"{len(files)} files, {repaired} repaired, {len(failures)} failures")
sys.exit(1 if failures else 0)
PYTHON
