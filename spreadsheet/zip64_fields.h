// zip64_fields.h -- makes the ZIP64 fields of a finished package agree between each part's
// local header and its central directory entry.
#ifndef KENDOR_SPREADSHEET_ZIP64_FIELDS_H
#define KENDOR_SPREADSHEET_ZIP64_FIELDS_H

#include <filesystem>

namespace kendor::spreadsheet::detail {

// minizip gives a part opened for ZIP64 a local header of version 4.5 whose ZIP64 field holds
// zero sizes, and a central entry of version 2.0 without that field when the part stayed under
// 4 GiB. Strict readers take the mismatch for damage. For every part whose local header has a
// ZIP64 field, this puts the real sizes into it, marks the 32-bit sizes as held there, and gives
// the central entry the same field and version; the central directory and its end records are
// written anew. Throws SpreadsheetError when the file cannot be read or written.
void AlignZip64Fields(const std::filesystem::path& file);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_ZIP64_FIELDS_H
