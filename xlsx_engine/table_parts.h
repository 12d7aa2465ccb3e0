// table_parts.h -- the tables of a worksheet: where each lies and what its columns are called,
// read from the table parts the worksheet's relationships name.
#pragma once

#include <string>
#include <vector>

#include "xlsx_defs.h"
#include "xlsx_file.h"

namespace kendor {

// Reads one table part ("xl/tables/tableN.xml"): name, displayName, ref, headerRowCount
// (default 1), totalsRowCount (default 0) and the names of its tableColumn elements. False
// when the part cannot be opened or has no table element with a ref that parses.
bool ReadTablePart(const CXLSXFile5& file, const std::string& path, TableDefinition& table);

// The tables of the worksheet part at `sheetPath`: the targets of its relationships of type
// table (from "_rels/<part>.rels" beside it), resolved as the workbook's are. A table part that
// is missing or unreadable is left out.
std::vector<TableDefinition> ReadSheetTables(const CXLSXFile5& file, const std::string& workFolder,
                                             const std::string& sheetPath,
                                             const std::string& sheetName);

}  // namespace kendor
