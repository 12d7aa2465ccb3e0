// xlsx_writer.h -- writes a workbook of the model as an .xlsx package.
#ifndef KENDOR_SPREADSHEET_XLSX_WRITER_H
#define KENDOR_SPREADSHEET_XLSX_WRITER_H

#include <filesystem>

namespace kendor::spreadsheet {
class Workbook;
}

namespace kendor::spreadsheet::detail {

// Writes the workbook to file through libxlsxwriter: sheets in order with their names, the
// active sheet, values, formulas with their cached results, array formulas and number formats.
// The package asks for full recalculation on load. Throws SpreadsheetError on failure.
void WriteXlsx(const Workbook& workbook, const std::filesystem::path& file);

// Copies the package at source to target with the workbook part saying that dates count from
// 1904. The other parts are copied as they are, still compressed; the workbook part is
// decompressed, given the date1904 attribute on its workbookPr element and compressed again.
void CopyPackageWithDate1904(const std::filesystem::path& source,
                             const std::filesystem::path& target);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLSX_WRITER_H
