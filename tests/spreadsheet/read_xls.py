"""Prints what xlrd reads from an .xls workbook, one tab-separated record a line.

datemode <0 for 1900, 1 for 1904>
sheet    <name> <1 when selected (the active sheet), else 0>
cell     <sheet> <A1> <type: text number date bool error blank> <value> <number format>
name     <scope sheet, empty for the workbook> <name> <hidden 0/1> <what it refers to>
Numbers are repr()s of floats; dates are ISO date-times; a name's reference is
"sheet!row1:row2,col1:col2" (0-based, end exclusive) for each area xlrd evaluates, else its
formula bytes' length.
"""
import sys

import xlrd

TYPES = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}


def value_text(book, cell):
    if cell.ctype == xlrd.XL_CELL_DATE:
        return xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).isoformat()
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return repr(float(cell.value))
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "TRUE" if cell.value else "FALSE"
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code[cell.value]
    return cell.value


def name_target(book, name):
    result = name.result
    if result is not None and result.kind in (xlrd.oREF, xlrd.oREL) and result.value:
        parts = []
        for ref in result.value:
            sheet = book.sheet_by_index(ref.coords[0]).name if ref.coords[0] >= 0 else "?"
            parts.append("%s!%d:%d,%d:%d" % ((sheet,) + tuple(ref.coords[2:])))
        return ";".join(parts)
    return "bytes=%d" % len(name.raw_formula)


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    print("datemode\t%d" % book.datemode)
    for sheet in book.sheets():
        print("sheet\t%s\t%d" % (sheet.name, sheet.sheet_selected))
        for row in range(sheet.nrows):
            for column in range(sheet.row_len(row)):
                cell = sheet.cell(row, column)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                print("\t".join(["cell", sheet.name, xlrd.cellname(row, column),
                                 TYPES[cell.ctype], value_text(book, cell), fmt]))
    for name in book.name_obj_list:
        scope = book.sheet_by_index(name.scope).name if name.scope >= 0 else ""
        print("\t".join(["name", scope, name.name, str(int(name.hidden)), name_target(book, name)]))


if __name__ == "__main__":
    main(sys.argv[1])
