// structured_references.h -- formulas that name the parts of a table, turned into the A1
// references they stand for before the application sees them: it knows no tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xlsx_defs.h"

namespace kendor {

enum class StructuredReferenceResult {
  kNone,        // the formula names no table: `translated` is left alone
  kTranslated,  // `translated` holds the formula with A1 references
  kUnresolved,  // a table, column or part it names is not there
};

// Rewrites the structured references of `formula` (text without "=") written in the cell
// `cell` of the sheet `sheetName`, as sheet-qualified absolute references:
//   Table1[Amount], Table1[[#Data],[Amount]]   the column's data rows    'Sheet1'!$C$2:$C$100
//   Table1, Table1[#Data]                      all data rows             'Sheet1'!$A$2:$D$100
//   Table1[#All], [#Headers], [#Totals]        the whole table, the header or totals rows
//   Table1[[#Headers],[#Data],[A]:[C]]         rows of both parts, columns A to C
//   Table1[[#This Row],[Preis]], Table1[@Preis], [@Preis]
//                                              the column's cell in the formula's own row,
//                                              the row relative: 'Sheet1'!$C5
//   [Amount], [@Amount]                        a column of the table holding the cell
// Table and column names match ignoring case; "'" escapes "[", "]", "#" and "'" in column
// names. Strings, quoted sheet names and external references ("[1]!Name") are left as they are.
// A defined name's formula is translated with row 0 as its cell: it has no row of its own nor a
// table around it, so [#This Row] and unqualified columns stay unresolved.
StructuredReferenceResult TranslateStructuredReferences(std::string_view formula,
                                                        const std::vector<TableDefinition>& tables,
                                                        std::string_view sheetName,
                                                        const CellPosition& cell,
                                                        std::string& translated);

}  // namespace kendor
