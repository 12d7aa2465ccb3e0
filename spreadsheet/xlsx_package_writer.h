// xlsx_package_writer.h -- writes a workbook of the model as an .xlsx package.
#ifndef KENDOR_SPREADSHEET_XLSX_PACKAGE_WRITER_H
#define KENDOR_SPREADSHEET_XLSX_PACKAGE_WRITER_H

#include <filesystem>

namespace kendor::spreadsheet {
class Workbook;
}

namespace kendor::spreadsheet::detail {

// Writes the workbook to file (created or truncated): sheets in order with their names, the
// active sheet, the date system, every cell's value and type, formulas and array formulas with
// their cached results of any type, and number formats. The package asks for full
// recalculation on load. Throws SpreadsheetError on failure, leaving file incomplete.
void WriteXlsxPackage(const Workbook& workbook, const std::filesystem::path& file);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLSX_PACKAGE_WRITER_H
