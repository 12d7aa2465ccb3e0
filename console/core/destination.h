// destination.h -- the default name of a repaired workbook.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kendor::console {

// The source without its extension, then "_fixed", then ".xls" when the spreadsheet
// application is older than version 12, else ".xlsx". A dot before the last separator is not
// an extension: /data.old/book gives /data.old/book_fixed.xlsx.
std::string DefaultDestination(std::string_view source, int32_t spreadsheetVersion);

// Whether the destination's extension is one the repaired workbook can be saved as
// (.xls, .xlw, .xlsx; case ignored).
bool IsValidDestinationExtension(std::string_view destination);

}  // namespace kendor::console
