// xls_workbook_writer.h -- writes a workbook of the model as an Excel 97-2003 file: a BIFF8
// workbook stream in a compound file.
#ifndef KENDOR_SPREADSHEET_XLS_WORKBOOK_WRITER_H
#define KENDOR_SPREADSHEET_XLS_WORKBOOK_WRITER_H

#include <filesystem>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet::detail {

// Writes the workbook to file (created or truncated): sheets in order with their names, the
// active sheet, the date system, every cell's value and type, number formats, formulas and
// array formulas with their cached results, defined names, and the links 3-D references need.
// Cells past 65,536 rows or 256 columns are left out, and formulas the format cannot express
// are written as their cached results; the notes count both. Throws SpreadsheetError on
// failure, leaving file incomplete.
Workbook::SaveNotes WriteXlsWorkbook(const Workbook& workbook, const std::filesystem::path& file);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLS_WORKBOOK_WRITER_H
