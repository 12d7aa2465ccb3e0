"""Compares a repaired workbook with its original: the same sheets, and in every cell the same
value and type, the same cached result under a formula and the same formula text (normalised).
Usage: compare_workbooks.py ORIGINAL REPAIRED; exit status 1 and the differences when they differ."""
import os
import sys

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "common"))
from formula_text import normalise_formula  # noqa: E402


def cells(path, data_only):
    book = openpyxl.load_workbook(path, data_only=data_only)
    table = {}
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = cell.value
                if not data_only and cell.data_type == "f":
                    value = normalise_formula(str(value))
                table[(sheet.title, cell.coordinate)] = (cell.data_type, value)
    return book.sheetnames, table


def differences(original, repaired):
    found = []
    for data_only in (False, True):
        names, before = cells(original, data_only)
        repaired_names, after = cells(repaired, data_only)
        if names != repaired_names:
            found.append(f"sheets: {names} != {repaired_names}")
        what = "cached result" if data_only else "value or formula"
        for key in sorted(set(before) | set(after)):
            if before.get(key) != after.get(key):
                found.append(f"{key[0]}!{key[1]} {what}: {before.get(key)} != {after.get(key)}")
    return found


if __name__ == "__main__":
    problems = differences(sys.argv[1], sys.argv[2])
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
