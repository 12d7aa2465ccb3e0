"""Compares repaired workbooks with their originals, as an independent reader sees them.

Usage: compare_workbooks.py PAIRS_FILE
PAIRS_FILE holds lines "ORIGINAL<TAB>REPAIRED". For each pair one line is printed:
"ORIGINAL<TAB>STATUS<TAB>EXPECTED<TAB>MATCHED<TAB>FIRST MISSES", where STATUS is "ok",
"unreadable-original" (xlrd cannot read the original: the file is left out) or
"unreadable-output". EXPECTED counts the original's non-empty cells (xlrd), MATCHED those the
output holds with the same value at the same sheet and address; a formula cell of the original
counts as matched when the output has a formula there.
"""
import math
import sys
import warnings

import openpyxl
import xlrd

warnings.filterwarnings("ignore")


def original_cells(path):
    book = xlrd.open_workbook(path, on_demand=True)
    sheets = []
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        cells = {}
        for row in range(sheet.nrows):
            for column in range(sheet.ncols):
                cell = sheet.cell(row, column)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                    continue
                value = cell.value
                if cell.ctype == xlrd.XL_CELL_ERROR:
                    value = ("error", xlrd.error_text_from_code.get(cell.value, "?"))
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = bool(cell.value)
                cells[(row + 1, column + 1)] = value
        sheets.append((sheet.name, cells))
        book.unload_sheet(index)
    return sheets


def array_cells(sheet):
    """Addresses covered by array formulas: only their top-left cell carries the formula."""
    covered = set()
    for attributes in sheet.formula_attributes.values():
        if attributes.get("t") != "array" or "ref" not in attributes:
            continue
        low, _, high = attributes["ref"].partition(":")
        (c1, r1), (c2, r2) = (openpyxl.utils.cell.coordinate_from_string(x) for x in (low, high or low))
        for row in range(r1, r2 + 1):
            for column in range(openpyxl.utils.column_index_from_string(c1),
                                openpyxl.utils.column_index_from_string(c2) + 1):
                covered.add((row, column))
    return covered


def output_cells(path):
    book = openpyxl.load_workbook(path, data_only=False)
    sheets = {}
    order = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                cells[(cell.row, cell.column)] = (cell.value, cell.data_type)
        for address in array_cells(sheet):
            cells[address] = ("={array}", "f")
        sheets[sheet.title] = cells
        order.append(cells)
    return sheets, order


def same(expected, got):
    value, kind = got
    if isinstance(value, str) and value.startswith("=") and kind == "f":
        return True
    if isinstance(expected, tuple):
        return str(value) == expected[1]
    if isinstance(expected, bool):
        return isinstance(value, bool) and value == expected
    if isinstance(expected, float):
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            return False
        return math.isclose(float(value), expected, rel_tol=1e-9, abs_tol=1e-12)
    return isinstance(value, str) and value == expected


def compare(original, repaired):
    try:
        expected = original_cells(original)
    except Exception as error:  # noqa: BLE001 -- any refusal leaves the file out
        return "unreadable-original", 0, 0, str(error).replace("\t", " ")[:80]
    try:
        by_name, by_index = output_cells(repaired)
    except Exception as error:  # noqa: BLE001
        total = sum(len(cells) for _, cells in expected)
        return "unreadable-output", total, 0, str(error).replace("\t", " ")[:80]
    total = matched = 0
    misses = []
    for index, (name, cells) in enumerate(expected):
        got = by_name.get(name)
        if got is None and index < len(by_index):
            got = by_index[index]
        got = got or {}
        for address, value in cells.items():
            total += 1
            if address in got and same(value, got[address]):
                matched += 1
            elif len(misses) < 3:
                misses.append("%s!%s:%r/%r" % (name, address, value, got.get(address)))
    return "ok", total, matched, " ".join(misses)


def main():
    with open(sys.argv[1], encoding="utf-8") as pairs:
        for line in pairs:
            original, repaired = line.rstrip("\n").split("\t")
            status, total, matched, misses = compare(original, repaired)
            print("%s\t%s\t%d\t%d\t%s" % (original, status, total, matched, misses), flush=True)


if __name__ == "__main__":
    main()
