"""Compares repaired workbooks with their originals, cell by cell, as independent readers see them.

Usage: compare_workbooks.py PAIRS_FILE [SCRATCH_FOLDER]
PAIRS_FILE holds lines "ORIGINAL<TAB>REPAIRED". With SCRATCH_FOLDER, every original is first
converted once to .xlsx by LibreOffice headless (one call, its own profile folder) so that the
original's formula texts can be read; without it, or where LibreOffice cannot convert a file,
only values are compared ("values-only").

For each pair one line is printed:
"ORIGINAL<TAB>STATUS<TAB>CHECKED<TAB>MATCHED<TAB>EXTRA SHEETS<TAB>FIRST MISSES", where STATUS is
"ok", "values-only", "unreadable-original" (xlrd cannot read the original: the file is left
out) or "unreadable-output". CHECKED counts the original's cells (non-empty values, and every
formula) plus every cell the output has that the original does not; MATCHED counts the
original's cells that the output holds at the same sheet and address with the same value and
type (a date stays a date), with the same cached result and normalised formula text where the
original has a formula (an array formula over the same rectangle). EXTRA SHEETS counts output
sheets the original does not have (their cells count as extra cells).
"""
import datetime
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import warnings

import openpyxl
import xlrd
import xlrd.formula

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from formula_text import normalise_formula  # noqa: E402

warnings.filterwarnings("ignore")

_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def decode_escapes(text):
    """openpyxl 3.0.9 leaves the _xHHHH_ escapes of the file in its strings."""
    return _ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), text)


# ---------------------------------------------------------------- the original, through xlrd


def open_original(path):
    quiet = open(os.devnull, "w")  # xlrd reports what it skips on standard output
    try:
        return xlrd.open_workbook(path, formatting_info=True, on_demand=True, logfile=quiet)
    except Exception:  # noqa: BLE001 -- formatting records xlrd refuses: values are still there
        return xlrd.open_workbook(path, on_demand=True, logfile=quiet)


def original_value(cell):
    """(kind, value) of an xlrd cell: kind is number, date, text, bool or error."""
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return "error", xlrd.error_text_from_code.get(cell.value, "?")
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "bool", bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_DATE:
        return "date", float(cell.value)
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return "number", float(cell.value)
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return ("text", cell.value) if cell.value != "" else ("empty", None)
    return "empty", None


def original_sheets(path):
    """[(name, {(row, column): (kind, value)})] for every worksheet, 1-based addresses, and
    whether the names are the file's own (a BIFF2-4 worksheet file has none: xlrd makes one
    up)."""
    book = open_original(path)
    sheets = []
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        cells = {}
        for row in range(sheet.nrows):
            for column in range(sheet.ncols):
                kind, value = original_value(sheet.cell(row, column))
                if kind != "empty":
                    cells[(row + 1, column + 1)] = (kind, value)
        sheets.append((sheet.name, cells))
        book.unload_sheet(index)
    return sheets, book.biff_version >= 45


# ------------------------------------------------ the original's formulas, through LibreOffice


def convert_originals(originals, scratch):
    """Converts the originals to .xlsx in one LibreOffice call (those converted into the folder
    by an earlier call are kept); gives {original: xlsx path}."""
    out = os.path.join(scratch, "converted")
    os.makedirs(out, exist_ok=True)

    def target(original):
        return os.path.join(out, os.path.splitext(os.path.basename(original))[0] + ".xlsx")

    missing = [original for original in originals if not os.path.exists(target(original))]
    if missing:
        profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
        command = ["soffice", "--headless", "--norestore",
                   "-env:UserInstallation=file://" + profile, "--convert-to", "xlsx", "--outdir",
                   out] + missing
        try:
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=900, check=False)
        except (OSError, subprocess.TimeoutExpired):
            pass
    return {original: target(original) for original in originals
            if os.path.exists(target(original))}


def formula_text(value):
    """The text of a formula cell's value (openpyxl 3.0.9 gives a string; later ones objects)."""
    text = getattr(value, "text", value)
    if isinstance(text, str) and text.startswith("="):
        return text
    return None


def array_ranges(sheet):
    """{top-left (row, column): "A1:B2"} of the sheet's array formulas."""
    ranges = {}
    for coordinate, attributes in getattr(sheet, "formula_attributes", {}).items():
        if attributes.get("t") == "array":
            column, row = openpyxl.utils.cell.coordinate_from_string(coordinate)
            ref = attributes.get("ref", coordinate)
            ranges[(row, openpyxl.utils.column_index_from_string(column))] = ref.upper()
    for cell in stored_cells(sheet):
        ref = getattr(cell.value, "ref", None)
        if ref is not None:
            ranges[(cell.row, cell.column)] = str(ref).upper()
    return ranges


def stored_cells(sheet):
    """The cells the file holds (iter_rows would visit every cell of the sheet's dimension,
    which some writers declare far larger than what they store)."""
    return sheet._cells.values()  # noqa: SLF001


def formulas_of(path):
    """[(sheet name, {(row, column): normalised formula}, array ranges)] of an .xlsx file."""
    book = openpyxl.load_workbook(path, data_only=False)
    result = []
    for sheet in book.worksheets:
        formulas = {}
        for cell in stored_cells(sheet):
            text = formula_text(cell.value)
            if text is not None:
                formulas[(cell.row, cell.column)] = normalise_formula(text)
        arrays = {k: _whole_range(v) for k, v in array_ranges(sheet).items()}
        result.append((sheet.title, formulas, arrays))
    return result


def _whole_range(ref):
    return ref if ":" in ref else ref + ":" + ref


# ---------------------------------- the original's formulas, through xlrd's own decompiler
#
# LibreOffice is not a faithful reader of every formula: it drops error constants passed as
# arguments (ERROR.TYPE(#NULL!) becomes ERROR.TYPE()), writes a missing argument as 0 and an
# undefined name as #NAME?. Where its text and the output's differ, the original's FORMULA and
# ARRAY records are decompiled a second time by xlrd, a reader with its own function table and
# token walker, and the output's formula is also accepted when it matches that reading.

_BOF = (0x0809, 0x0409, 0x0209, 0x0009)
_EOF = 0x000A
_FORMULA = 0x0006
_ARRAY = 0x0221
_ERROR_MARK = "\x01"
# xlrd spells an error constant as a quoted string; marking its error names lets the quotes go
# again without touching a real string such as "#N/A".
xlrd.formula.error_text_from_code = {
    code: _ERROR_MARK + text for code, text in xlrd.biffh.error_text_from_code.items()}
_MARKED_ERROR = re.compile('"' + _ERROR_MARK + '([^"]*)"')
# xlrd spells a call of a user-defined function as CALL_ADDIN(name,arguments...).
_ADDIN_CALL = re.compile(r"CALL_ADDIN\(([A-Za-z_][A-Za-z0-9_.]*)(?:,|(?=\)))")


def _records(memory, position):
    """(code, body) of the records of the substream that starts at `position`, without those
    of nested substreams (a chart's BOF...EOF inside a worksheet)."""
    depth = 0
    while position + 4 <= len(memory):
        code, length = struct.unpack_from("<HH", memory, position)
        body = memory[position + 4:position + 4 + length]
        position += 4 + length
        if code in _BOF:
            depth += 1
        elif code == _EOF:
            depth -= 1
            if depth == 0:
                return
        elif depth == 1:
            yield code, body


def _decompiled(book, tokens, kind, row, column):
    try:
        text = xlrd.formula.decompile_formula(book, tokens, len(tokens), kind, row, column)
    except Exception:  # noqa: BLE001 -- a token xlrd does not know: no second reading
        return None
    if text is None or text.startswith("SHARED FMLA") or text == "?":
        return None
    text = _ADDIN_CALL.sub(r"\1(", _MARKED_ERROR.sub(r"\1", text))
    return normalise_formula(text)


def decompiled_formulas(path):
    """[{(row, column): normalised formula}] per worksheet of a BIFF5-8 original, as xlrd's
    decompiler reads its FORMULA records (and the ARRAY record of an array formula, at its
    top-left cell); None for older files, which xlrd does not decompile."""
    book = open_original(path)
    if book.biff_version < 50:
        return None
    sheets = []
    for position in book._sh_abs_posn:  # noqa: SLF001 -- where each worksheet's BOF is
        formulas = {}
        for code, body in _records(book.mem, position):
            if code == _FORMULA and len(body) >= 22:
                row, column = struct.unpack_from("<HH", body, 0)
                size, = struct.unpack_from("<H", body, 20)
                text = _decompiled(book, body[22:22 + size], xlrd.formula.FMLA_TYPE_CELL, row,
                                   column)
            elif code == _ARRAY and len(body) >= 14:
                row, _, column, _ = struct.unpack_from("<HHBB", body, 0)
                size, = struct.unpack_from("<H", body, 12)
                text = _decompiled(book, body[14:14 + size], xlrd.formula.FMLA_TYPE_ARRAY, row,
                                   column)
            else:
                continue
            if text is not None:
                formulas[(row + 1, column + 1)] = text
        sheets.append(formulas)
    return sheets


# --------------------------------------------------------------- the output, through openpyxl


def output_value(cell, epoch):
    """(kind, value) of an openpyxl cell read with data_only=True."""
    value = cell.value
    if value is None:
        return "empty", None
    if cell.data_type == "e":
        return "error", str(value)
    if isinstance(value, bool):
        return "bool", value
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "date", float(openpyxl.utils.datetime.to_excel(value, epoch))
    if isinstance(value, (int, float)):
        return ("date" if cell.is_date else "number"), float(value)
    text = decode_escapes(str(value))
    return ("text", text) if text != "" else ("empty", None)


def output_sheets(path):
    """[(name, {(row, column): (kind, value)}, formulas, array ranges)] of the repaired file."""
    values_book = openpyxl.load_workbook(path, data_only=True)
    formulas = formulas_of(path)
    epoch = getattr(values_book, "epoch", openpyxl.utils.datetime.CALENDAR_WINDOWS_1900)
    sheets = []
    for sheet, (_, formula_map, arrays) in zip(values_book.worksheets, formulas):
        cells = {}
        for cell in stored_cells(sheet):
            kind, value = output_value(cell, epoch)
            if kind != "empty":
                cells[(cell.row, cell.column)] = (kind, value)
        sheets.append((sheet.title, cells, formula_map, arrays))
    return sheets


# --------------------------------------------------------------------------- the comparison


def same_value(expected, got):
    (kind, value), (got_kind, got_value) = expected, got
    if kind != got_kind:
        return False
    if kind in ("number", "date"):
        return math.isclose(got_value, value, rel_tol=1e-9, abs_tol=1e-9)
    return got_value == value


def same_formula(libreoffice, got, decompiled=None):
    """Whether the output's formula is the one LibreOffice read from the original, or the one
    xlrd's decompiler read from the original's record where LibreOffice's differs. LibreOffice
    writes a plain boolean cell as the formula TRUE() or FALSE() and a plain error cell as an
    empty formula (NA() for #N/A): such a cell may have no formula. A data-table cell (tTbl) has no formula in
    a workbook package: LibreOffice's TABLE() stands for the table, the cell keeps its value."""
    if libreoffice == got or (got is not None and got == decompiled):
        return True
    if got is None and libreoffice is not None:
        return libreoffice in ("", "TRUE", "FALSE", "#N/A") or libreoffice.startswith("TABLE(")
    return False


def compare_sheet(name, expected, original_formulas, original_arrays, output, misses,
                  decompiled=None):
    """(checked, matched) of one original sheet against the output sheet `output`;
    `decompiled` holds xlrd's reading of the sheet's formulas."""
    got_cells, got_formulas, got_arrays = output
    addresses = set(expected) | set(original_formulas or {})
    checked = matched = 0
    for address in sorted(addresses):
        checked += 1
        want = expected.get(address, ("empty", None))
        got = got_cells.get(address, ("empty", None))
        problems = []
        if not same_value(want, got):
            problems.append("value %r/%r" % (want, got))
        if original_formulas is not None:
            want_formula = original_formulas.get(address)
            got_formula = got_formulas.get(address)
            if not same_formula(want_formula, got_formula, (decompiled or {}).get(address)):
                problems.append("formula %s/%s" % (want_formula, got_formula))
            if original_arrays.get(address) != got_arrays.get(address):
                problems.append("array %s/%s" % (original_arrays.get(address),
                                                 got_arrays.get(address)))
        if not problems:
            matched += 1
        elif len(misses) < 3:
            misses.append("%s!%s%d: %s" % (name, openpyxl.utils.get_column_letter(address[1]),
                                            address[0], "; ".join(problems)))
    extra = set(got_cells) | set(got_formulas)
    extra -= addresses
    for address in sorted(extra)[:max(0, 3 - len(misses))]:
        misses.append("%s!%s%d: extra %r" % (name, openpyxl.utils.get_column_letter(address[1]),
                                              address[0], got_cells.get(address)))
    return checked + len(extra), matched


def sheet_formulas(converted_sheets, name, index):
    """The formulas and array ranges LibreOffice kept for the original's sheet: by name, else
    by position."""
    for title, formulas, arrays in converted_sheets:
        if title == name:
            return formulas, arrays
    if index < len(converted_sheets):
        return converted_sheets[index][1:]
    return {}, {}


def one_line(text):
    return " ".join(str(text).split())


def compare(original, repaired, converted):
    try:
        expected, named = original_sheets(original)
    except Exception as error:  # noqa: BLE001 -- any refusal leaves the file out
        return "unreadable-original", 0, 0, 0, one_line(error)[:80]
    original_formulas = None
    decompiled = None
    if converted is not None:
        try:
            original_formulas = formulas_of(converted)
        except Exception:  # noqa: BLE001 -- LibreOffice's file is unusable: values only
            original_formulas = None
        try:
            decompiled = decompiled_formulas(original)
        except Exception:  # noqa: BLE001 -- records xlrd cannot walk: LibreOffice's reading only
            decompiled = None
    try:
        got = output_sheets(repaired)
    except Exception as error:  # noqa: BLE001
        total = sum(len(cells) for _, cells in expected)
        return "unreadable-output", total, 0, 0, one_line(error)[:80]
    by_name = {sheet[0]: sheet[1:] for sheet in got}
    checked = matched = 0
    misses = []
    for index, (name, cells) in enumerate(expected):
        formulas, arrays = (None, None)
        if original_formulas is not None:
            formulas, arrays = sheet_formulas(original_formulas, name, index)
        if name not in by_name and not named and index < len(got) and got[index][0] in by_name:
            name = got[index][0]
        output = by_name.pop(name, ({}, {}, {}))
        second = decompiled[index] if decompiled and index < len(decompiled) else None
        sheet_checked, sheet_matched = compare_sheet(name, cells, formulas, arrays, output, misses,
                                                     second)
        checked += sheet_checked
        matched += sheet_matched
    for name, (cells, formulas, _) in by_name.items():
        checked += len(set(cells) | set(formulas))
        misses.insert(0, "extra sheet %s (%d cells)" % (name, len(set(cells) | set(formulas))))
    status = "ok" if original_formulas is not None else "values-only"
    return status, checked, matched, len(by_name), one_line(" | ".join(misses))


def main():
    with open(sys.argv[1], encoding="utf-8") as pairs:
        pairs = [line.rstrip("\n").split("\t") for line in pairs if line.strip()]
    converted = {}
    if len(sys.argv) > 2:
        originals = sorted({original for original, _ in pairs})
        converted = convert_originals(originals, sys.argv[2])
    for original, repaired in pairs:
        status, checked, matched, extra_sheets, misses = compare(original, repaired,
                                                                 converted.get(original))
        print("%s\t%s\t%d\t%d\t%d\t%s" % (original, status, checked, matched, extra_sheets,
                                          misses), flush=True)


if __name__ == "__main__":
    main()
