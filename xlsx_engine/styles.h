// styles.h -- the number formats of "styles.xml" and the number format of every cell style.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xlsx_file.h"

namespace kendor::spreadsheet {
class Workbook;
}

namespace kendor {

// The built-in number formats, id to code, that a styles part starts from.
const NumberFormatMap& BuiltInNumberFormats();

// Fills the repair object's number-format map and both format lists from "styles.xml". Without
// a styles part the map and the lists stay empty.
void ReadStyles(CXLSXFile5& file, const std::string& workFolder);

// Takes the number formats of the workbook's named styles (Normal, Percent, Currency,
// Currency [0], Comma, Comma [0]) into the map under ids 0, 9, 44, 42, 43 and 41.
void LocaliseNamedStyles(CXLSXFile5& file, const spreadsheet::Workbook& workbook);

// The format code of the cell style whose index is written `styleIndex`, or nothing.
std::optional<std::string> NumberFormatForStyle(const CXLSXFile5& file,
                                                std::string_view styleIndex);

}  // namespace kendor
