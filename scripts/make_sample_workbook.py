"""Writes a small workbook with several sheets, numbers, text, dates and formulas."""
import datetime
import sys

import openpyxl

book = openpyxl.Workbook()
sales = book.active
sales.title = "Sales"
sales.append(["Month", "Units", "Price", "Revenue"])
for month in range(1, 13):
    row = month + 1
    sales.append([datetime.date(2026, month, 1), month * 10, 2.5 + month / 10, f"=B{row}*C{row}"])
    sales.cell(row=row, column=1).number_format = "yyyy-mm-dd"
sales.append(["Total", "=SUM(B2:B13)", None, "=SUM(D2:D13)"])
notes = book.create_sheet("Notes")
notes["A1"] = "Figures are provisional."
notes["A2"] = "Größe, Preis, 价格"
book.save(sys.argv[1])
