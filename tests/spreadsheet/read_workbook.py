"""Prints what openpyxl reads from a workbook, one tab-separated record a line.

epoch  <year the serials count from>
active <title of the active sheet>
sheet  <title>
cell   <sheet> <coordinate> <type> <value> <cached value> <number format>
array  <sheet> <coordinate> <ref>
name   <scope sheet, empty for the workbook> <name> <hidden: 1, 0, or - when not read> <formula>
Print areas and titles are read as openpyxl gives them: from their sheets.
Values are repr()s; dates read by openpyxl as datetimes are printed ISO formatted.
"""
import datetime
import sys

import openpyxl


def text(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return repr(value)


def main(path):
    with open(path, "rb") as stream:  # a file object: openpyxl would refuse unknown extensions
        formulas = openpyxl.load_workbook(stream)
    with open(path, "rb") as stream:
        cached = openpyxl.load_workbook(stream, data_only=True)
    print("epoch\t%d" % formulas.epoch.year)
    print("active\t%s" % formulas.active.title)
    for sheet in formulas.worksheets:
        print("sheet\t%s" % sheet.title)
        values = cached[sheet.title]
        # Only the stored cells: iterating rows would walk every cell of the used rectangle.
        for _, cell in sorted(sheet._cells.items()):
            if cell.value is None and cell.number_format == "General":
                continue
            print("\t".join(["cell", sheet.title, cell.coordinate, cell.data_type,
                             text(cell.value), text(values[cell.coordinate].value),
                             cell.number_format]))
        for coordinate, attributes in getattr(sheet, "formula_attributes", {}).items():
            if attributes.get("t") == "array":
                print("array\t%s\t%s\t%s" % (sheet.title, coordinate, attributes.get("ref")))
    print_names(formulas)


def print_names(workbook):
    for name in workbook.defined_names.definedName:
        scope = "" if name.localSheetId is None else workbook.worksheets[name.localSheetId].title
        print("\t".join(["name", scope, name.name, "1" if name.hidden else "0", name.attr_text]))
    for sheet in workbook.worksheets:
        for builtin, value in (("Print_Area", sheet.print_area), ("Print_Titles", sheet.print_titles)):
            if value:
                text = value if isinstance(value, str) else ",".join(value)
                print("\t".join(["name", sheet.title, "_xlnm." + builtin, "-", text]))


if __name__ == "__main__":
    main(sys.argv[1])
