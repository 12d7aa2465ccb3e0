// destination.h -- the default name of a repaired workbook, and the checks on a destination.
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

// Whether writing `destination` would replace the file `source`: the same device and inode when
// both exist (whatever path, hard link or symbolic link leads there), else the same canonical
// path. The damaged original is often the only copy, so no output may ever take its place.
bool IsSameFile(const std::string& source, const std::string& destination);

}  // namespace kendor::console
