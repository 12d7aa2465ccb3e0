#!/usr/bin/python3
"""Independent view of workbook cells through openpyxl, for tessary's tests.

dump FILE                 one line per non-empty cell: sheet, cell, kind, value, number format
                          (first line: "epoch 1900" or "epoch 1904")
cells FILE                the sheet names ("sheets" and the names, tab-separated), then one
                          line per non-empty cell: sheet, cell, kind, value (the cached result
                          under a formula), formula text (normalised; "-" for none)
compare ORIG OUT [...]    per pair one line "matched total extra_cells extra_sheets": of ORIG's
                          non-empty cells those that OUT holds at the same sheet and address with
                          the same kind and value (the cached result under a formula) and the
                          same formula text; the cells OUT holds that ORIG has not; the sheets
                          OUT has that ORIG has not. "unreadable" when ORIG cannot be read.
diff ORIG OUT             the cells that differ, one per line, for looking into a failure
"""
import datetime
import math
import os
import posixpath
import sys
import warnings
import zipfile
import xml.etree.ElementTree as ElementTree

import openpyxl
from openpyxl.utils.cell import coordinate_to_tuple, range_boundaries
from openpyxl.utils.datetime import to_excel, CALENDAR_MAC_1904

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from formula_text import Table, normalise_formula, resolve_structured_references  # noqa: E402

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
PACKAGE_RELATIONSHIP = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"
RELATIONSHIP_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"

warnings.simplefilter("ignore")


def load(path, data_only=True):
    return openpyxl.load_workbook(path, read_only=True, data_only=data_only)


def sheet_cells(workbook):
    """{(sheet, coordinate): (value, number_format, data_type)} of the non-empty cells, read to the last row
    the part holds whatever its dimension element says."""
    out = {}
    for sheet in workbook.worksheets:
        try:
            sheet.reset_dimensions()
            for row in sheet.iter_rows():
                for cell in row:
                    value = getattr(cell, "value", None)
                    if value is None or value == "":
                        continue
                    out[(sheet.title, cell.coordinate)] = (
                        value, getattr(cell, "number_format", ""), getattr(cell, "data_type", ""))
        except Exception:
            continue
    return out


def normalise(value, epoch, data_type=""):
    if data_type == "e":
        return ("error", str(value))
    if isinstance(value, bool):
        return ("bool", value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        try:
            return ("date", float(to_excel(value, epoch)))
        except Exception:
            return ("text", str(value))
    if isinstance(value, (int, float)):
        return ("number", float(value))
    return ("text", str(value))


def equal(a, b):
    if a[0] != b[0]:
        return False
    if a[0] in ("number", "date"):
        return math.isclose(a[1], b[1], rel_tol=1e-9, abs_tol=1e-9)
    return a[1] == b[1]


def relationships(archive, part):
    """[(type, target part)] of a part's relationships."""
    folder, name = posixpath.split(part)
    try:
        root = ElementTree.fromstring(archive.read(posixpath.join(folder, "_rels", name + ".rels")))
    except (KeyError, ElementTree.ParseError):
        return []
    out = []
    for relationship in root.iter(PACKAGE_RELATIONSHIP):
        target = relationship.get("Target", "")
        target = target[1:] if target.startswith("/") else posixpath.normpath(
            posixpath.join(folder, target))
        out.append((relationship.get("Type", ""), target, relationship.get("Id")))
    return out


def package_tables(path):
    """The tables of every worksheet of the package, read from its table parts."""
    tables = []
    try:
        with zipfile.ZipFile(path) as archive:
            workbook = next(t for kind, t, _ in relationships(archive, "")
                            if kind.endswith("/officeDocument"))
            sheets = {i: t for _, t, i in relationships(archive, workbook)}
            for sheet in ElementTree.fromstring(archive.read(workbook)).iter(MAIN + "sheet"):
                part = sheets.get(sheet.get(RELATIONSHIP_ID))
                for kind, target, _ in relationships(archive, part) if part else []:
                    if not kind.endswith("/table"):
                        continue
                    table = ElementTree.fromstring(archive.read(target))
                    first_col, first_row, last_col, last_row = range_boundaries(table.get("ref"))
                    tables.append(Table(
                        table.get("displayName") or table.get("name", ""), sheet.get("name"),
                        first_row, first_col, last_row, last_col,
                        int(table.get("headerRowCount", "1")), int(table.get("totalsRowCount", "0")),
                        [c.get("name", "") for c in table.iter(MAIN + "tableColumn")],
                        table.get("name", "")))
    except Exception:
        pass
    return tables


def formula_text(value, tables, sheet, coordinate):
    """The normal form of a formula; structured references become the A1 references they
    stand for, so that a workbook without its tables can say the same thing."""
    text = value[1:]
    if tables or "[" in text:
        row, column = coordinate_to_tuple(coordinate)
        resolved = resolve_structured_references(text, tables, sheet, row, column)
        if resolved is not None:
            text = resolved
    return normalise_formula("=" + text)


def formulas(path):
    """{(sheet, coordinate): normalised formula text} of the formula cells."""
    out = {}
    tables = package_tables(path)
    workbook = load(path, data_only=False)
    try:
        for key, (value, _, _) in sheet_cells(workbook).items():
            if isinstance(value, str) and value.startswith("="):
                out[key] = formula_text(value, tables, *key)
    finally:
        workbook.close()  # a read-only workbook holds its file open until then
    return out


def view(path):
    """(sheet titles, {(sheet, coordinate): ((kind, value), formula or None)}) of one workbook;
    a formula cell without a cached result is still a cell."""
    workbook = load(path)
    try:
        values = {key: normalise(v, workbook.epoch, kind)
                  for key, (v, _, kind) in sheet_cells(workbook).items()}
        names = list(workbook.sheetnames)
    finally:
        workbook.close()
    texts = formulas(path)
    cells = {}
    for key in set(values) | set(texts):
        cells[key] = (values.get(key, ("empty", None)), texts.get(key))
    # Every sheet name counts, chart sheets included: an output may give one back as a worksheet.
    return names, cells


def same_cell(a, b):
    return equal(a[0], b[0]) and a[1] == b[1]


def differences(original, output):
    source_sheets, wanted = view(original)
    try:
        result_sheets, got = view(output)
    except Exception:
        result_sheets, got = [], {}
    missing = [(key, wanted[key], got.get(key)) for key in sorted(wanted)
               if key not in got or not same_cell(wanted[key], got[key])]
    extra = [(key, None, got[key]) for key in sorted(got) if key not in wanted]
    extra_sheets = [title for title in result_sheets if title not in source_sheets]
    return len(wanted), missing, extra, extra_sheets


def compare(original, output):
    try:
        total, missing, extra, extra_sheets = differences(original, output)
    except Exception:
        return "unreadable"
    return f"{total - len(missing)} {total} {len(extra)} {len(extra_sheets)}"


def dump(path):
    workbook = load(path)
    print("epoch 1904" if workbook.epoch == CALENDAR_MAC_1904 else "epoch 1900")
    for (sheet, coordinate), (value, number_format, data_type) in sheet_cells(workbook).items():
        kind, normal = normalise(value, workbook.epoch, data_type)
        shown = value.isoformat() if hasattr(value, "isoformat") else normal
        print(f"{sheet}\t{coordinate}\t{kind}\t{shown}\t{number_format}")


def cells(path):
    names, found = view(path)
    print("\t".join(["sheets"] + names))
    for (sheet, coordinate), ((kind, value), formula) in sorted(found.items()):
        print(f"{sheet}\t{coordinate}\t{kind}\t{value}\t{formula or '-'}")


def diff(original, output):
    total, missing, extra, extra_sheets = differences(original, output)
    for key, want, have in missing + extra:
        print(f"{key[0]}!{key[1]}\twanted {want}\tgot {have}")
    for title in extra_sheets:
        print(f"sheet {title} is not in the original")
    print(f"{total - len(missing)} of {total} cells, {len(extra)} extra cells")


def main():
    command = sys.argv[1]
    if command == "dump":
        dump(sys.argv[2])
    elif command == "cells":
        cells(sys.argv[2])
    elif command == "diff":
        diff(sys.argv[2], sys.argv[3])
    else:
        pairs = sys.argv[2:]
        for i in range(0, len(pairs), 2):
            print(compare(pairs[i], pairs[i + 1]), flush=True)


if __name__ == "__main__":
    main()
