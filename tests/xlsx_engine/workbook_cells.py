#!/usr/bin/python3
"""Independent view of workbook cells through openpyxl, for tessary's tests.

dump FILE                 one line per non-empty cell: sheet, cell, kind, value, number format
                          (first line: "epoch 1900" or "epoch 1904")
compare ORIG OUT [...]    per pair one line "matched nonempty" of ORIG's non-empty cells that OUT
                          holds with an equal value at the same sheet and address, or "unreadable"
                          when ORIG cannot be read
"""
import datetime
import math
import sys
import warnings

import openpyxl
from openpyxl.utils.datetime import to_excel, CALENDAR_MAC_1904

warnings.simplefilter("ignore")


def load(path):
    return openpyxl.load_workbook(path, read_only=True, data_only=True)


def cells(workbook):
    out = {}
    for sheet in workbook.worksheets:
        try:
            rows = sheet.iter_rows()
            for row in rows:
                for cell in row:
                    value = getattr(cell, "value", None)
                    if value is None or value == "":
                        continue
                    out[(sheet.title, cell.coordinate)] = (value, getattr(cell, "number_format", ""))
        except Exception:
            continue
    return out


def normalise(value, epoch):
    if isinstance(value, bool):
        return ("bool", value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        try:
            return ("number", float(to_excel(value, epoch)))
        except Exception:
            return ("text", str(value))
    if isinstance(value, (int, float)):
        return ("number", float(value))
    return ("text", str(value))


def equal(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "number":
        return math.isclose(a[1], b[1], rel_tol=1e-9, abs_tol=1e-9)
    return a[1] == b[1]


def dump(path):
    workbook = load(path)
    print("epoch 1904" if workbook.epoch == CALENDAR_MAC_1904 else "epoch 1900")
    for (sheet, coordinate), (value, number_format) in cells(workbook).items():
        kind, normal = normalise(value, workbook.epoch)
        shown = value.isoformat() if hasattr(value, "isoformat") else normal
        print(f"{sheet}\t{coordinate}\t{kind}\t{shown}\t{number_format}")


def compare(original, output):
    try:
        source = load(original)
        wanted = {key: normalise(v, source.epoch) for key, (v, _) in cells(source).items()}
    except Exception:
        return "unreadable"
    try:
        result = load(output)
        got = {key: normalise(v, result.epoch) for key, (v, _) in cells(result).items()}
    except Exception:
        got = {}
    matched = sum(1 for key, value in wanted.items() if key in got and equal(value, got[key]))
    return f"{matched} {len(wanted)}"


def main():
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        pairs = sys.argv[2:]
        for i in range(0, len(pairs), 2):
            print(compare(pairs[i], pairs[i + 1]), flush=True)


if __name__ == "__main__":
    main()
