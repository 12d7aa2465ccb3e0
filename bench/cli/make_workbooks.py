"""Writes the whole-program benchmark's two workbooks of 1,000,000 cells each.

Usage: make_workbooks.py FOLDER
book.xlsx: two sheets of 100,000 rows (xlsxwriter); book.xls: four sheets of 50,000 rows (xlwt,
the format's row limit allows no more). Each row holds a whole number, a decimal, a short
string, a date with a date format and the formula =A{n}*2+B{n} with its cached result. Every
tenth cell (one in ten of each column) has a look of its own: bold coloured text, a fill and a
border, with the date format on the date column; every 10,000th row merges F:G (a few merged
ranges, as real sheets have).
"""
import datetime
import os
import sys

import xlsxwriter
import xlwt

COLUMNS = 5
CELLS = 1_000_000
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
EPOCH = datetime.date(2020, 1, 1)
# The look of every tenth cell.
LOOK = {"bold": True, "font_color": "#C00000", "bg_color": "#FFF2CC", "border": 1}
XLS_LOOK = ("font: bold on, colour dark_red; pattern: pattern solid, fore_colour light_yellow; "
            "borders: left thin, right thin, top thin, bottom thin")


def styled(row, column):
    """Whether the cell gets the look: one cell in ten of each column."""
    return (row + column) % 10 == 0


# A merged range F:G on every this many rows.
MERGE_EVERY = 10_000


def rows(sheets):
    """(sheet name, [(row, number, decimal, text, date)...]) for each of `sheets` sheets that
    share the million cells between them, rows 0-based."""
    count = CELLS // COLUMNS // sheets
    for s in range(sheets):
        yield "Sheet%d" % (s + 1), ((n, n, n * 0.25 + 0.125, WORDS[n % len(WORDS)],
                                     EPOCH + datetime.timedelta(days=n % 3650))
                                    for n in range(count))


def write_xlsx(path, sheets):
    book = xlsxwriter.Workbook(path, {"constant_memory": True})
    date_format = book.add_format({"num_format": "yyyy-mm-dd"})
    look = book.add_format(LOOK)
    date_look = book.add_format(dict(LOOK, num_format="yyyy-mm-dd"))
    for name, values in rows(sheets):
        sheet = book.add_worksheet(name)
        for n, number, decimal, text, date in values:
            sheet.write_number(n, 0, number, look if styled(n, 0) else None)
            sheet.write_number(n, 1, decimal, look if styled(n, 1) else None)
            sheet.write_string(n, 2, text, look if styled(n, 2) else None)
            sheet.write_datetime(n, 3, datetime.datetime.combine(date, datetime.time()),
                                 date_look if styled(n, 3) else date_format)
            sheet.write_formula(n, 4, "=A%d*2+B%d" % (n + 1, n + 1),
                                look if styled(n, 4) else None, number * 2 + decimal)
            if n % MERGE_EVERY == 0:
                sheet.merge_range(n, 5, n, 6, "")
    book.close()


def write_xls(path, sheets):
    book = xlwt.Workbook()
    plain = xlwt.Style.default_style
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    look = xlwt.easyxf(XLS_LOOK)
    date_look = xlwt.easyxf(XLS_LOOK, num_format_str="yyyy-mm-dd")
    for name, values in rows(sheets):
        sheet = book.add_sheet(name)
        for n, number, decimal, text, date in values:
            sheet.write(n, 0, number, look if styled(n, 0) else plain)
            sheet.write(n, 1, decimal, look if styled(n, 1) else plain)
            sheet.write(n, 2, text, look if styled(n, 2) else plain)
            sheet.write(n, 3, date, date_look if styled(n, 3) else date_style)
            sheet.write(n, 4, xlwt.Formula("A%d*2+B%d" % (n + 1, n + 1)),
                        look if styled(n, 4) else plain)
            if n % MERGE_EVERY == 0:
                sheet.merge(n, n, 5, 6)
    book.save(path)


def main():
    folder = sys.argv[1]
    write_xlsx(os.path.join(folder, "book.xlsx"), 2)
    write_xls(os.path.join(folder, "book.xls"), 4)


if __name__ == "__main__":
    main()
