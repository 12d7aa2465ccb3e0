// xlsx_styles_part.h -- the package's styles part, written from the workbook's cell formats.
#ifndef KENDOR_SPREADSHEET_XLSX_STYLES_PART_H
#define KENDOR_SPREADSHEET_XLSX_STYLES_PART_H

#include <string>

namespace kendor::spreadsheet {
class Workbook;
}

namespace kendor::spreadsheet::detail {

// "xl/styles.xml": cell format i of the workbook is cellXfs entry i, so cells refer to their
// format by its id; fonts, fills and borders are written once each however many formats share
// them, with the two fills every reader expects first (none, gray125).
std::string StylesPartXml(const Workbook& workbook);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLSX_STYLES_PART_H
