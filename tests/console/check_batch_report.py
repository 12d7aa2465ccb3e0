"""Checks kendor-cli's JSON batch report against the list it was given and the files it wrote.

Usage: check_batch_report.py LIST REPORT EXIT_STATUS
Prints "ok <files> <repaired>" or one line per problem.
"""
import json
import os
import subprocess
import sys
import zipfile

RESULT_STATUS = {"repaired": 0, "failed": 1, "aborted": 1, "skipped": 1, "refused": 1, "not repaired": 1, "stopped": 3}


def problems_of(row):
    source, outcome, log = row["source"], row["outcome"], row["log"]
    if outcome not in RESULT_STATUS:
        yield f"{source}: unknown outcome {outcome!r}"
        return
    if row["exitStatus"] != RESULT_STATUS[outcome]:
        yield f"{source}: exit status {row['exitStatus']} for {outcome}"
    counts = row["counts"]
    if not isinstance(counts["warnings"], int) or any(
        counts[k] is not None and not isinstance(counts[k], int) for k in ("sheets", "cells", "formulas")
    ):
        yield f"{source}: counts {counts}"
    if not isinstance(row["elapsedMilliseconds"], int) or row["elapsedMilliseconds"] < 0:
        yield f"{source}: elapsed {row['elapsedMilliseconds']}"
    name = os.path.basename(source)
    expected_last = {
        "repaired": f"Excel workbook '{name}' have been recovered successfully!",
        "failed": f"Fail to repair file '{source}'!",
    }.get(outcome)
    if expected_last is not None and (len(log) < 3 or log[-3] != expected_last):
        yield f"{source}: log does not end with {expected_last!r}: {log[-3:]}"
    if outcome == "repaired":
        destination = row["destination"]
        if not os.path.isfile(destination):
            yield f"{source}: {destination} missing"
        elif subprocess.run(["unzip", "-tq", destination], capture_output=True).returncode != 0:
            yield f"{source}: {destination} fails unzip -t"
        else:
            with zipfile.ZipFile(destination) as package:
                if "xl/workbook.xml" not in package.namelist():
                    yield f"{source}: {destination} has no workbook part"


def main():
    listed = [line.rstrip("\n") for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
    rows = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8")]
    status = int(sys.argv[3])
    problems = []
    reported = [row["source"] for row in rows]
    if sorted(reported) != sorted(listed):
        problems.append(f"reported {len(reported)} sources for {len(listed)} listed")
    for row in rows:
        problems.extend(problems_of(row))
    repaired = sum(row["outcome"] == "repaired" for row in rows)
    expected_status = 0 if repaired == len(listed) else 1
    if status != expected_status:
        problems.append(f"exit status {status}, expected {expected_status} ({repaired} of {len(listed)} repaired)")
    print("\n".join(problems) if problems else f"ok {len(rows)} {repaired}")


main()
