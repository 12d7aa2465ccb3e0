// xlsx_defs.h -- the records the package readers fill and the output step consumes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kendor {

// A cell position, 1-based.
struct CellPosition {
  uint32_t row = 0;
  uint32_t column = 0;
};

// One table of a worksheet (its table part): where it lies and what its columns are called.
struct TableDefinition {
  std::string name;         // name
  std::string displayName;  // displayName, the name formulas use
  std::string sheetName;    // the output's name of the sheet the table is on
  CellPosition first;       // ref, top-left
  CellPosition last;        // ref, bottom-right
  uint32_t headerRows = 1;  // headerRowCount
  uint32_t totalsRows = 0;  // totalsRowCount
  std::vector<std::string> columns;
};

// One sheet entry of the workbook part, in the part's order. Strings are UTF-8, decoded.
struct XLSX_SHEET {
  std::string name;
  std::string relationshipId;
  std::string state;  // "visible", "hidden", "veryHidden"; empty when not given
};

// One relationship of the workbook's relationship part: id and target as written.
struct XML_RELATIONSHIP {
  std::string id;
  std::string target;
};

// One file of the unpacked worksheets folder: a candidate worksheet part.
struct XLSX_SHEET_FILE {
  std::string path;
  bool used = false;  // a worksheet has taken this file's cells
};

// One definedName entry of the workbook part. Strings are UTF-8, decoded.
struct XLSX_DEFINED_NAME {
  std::string name;           // as written, "_xlnm." prefix included
  std::string formula;        // the element's content, without "="
  int64_t localSheetId = -1;  // position in the sheet list of a sheet-level name; -1 when none
  bool hidden = false;
};

// One xf of cellStyleXfs: the named style's number format id ("" when missing).
struct XLSX_CELLSTYLE_XF {
  std::string numberFormatId;
};

// One xf of cellXfs, selected by a cell's style index.
struct XLSX_CELL_XF {
  std::string numberFormatId;     // "" when missing
  int32_t parentStyleIndex = -1;  // xfId; -1 when missing
  bool applyNumberFormat = true;  // false only when written "0" or "false"
};

// Number-format id (as written) to format code.
using NumberFormatMap = std::map<std::string, std::string, std::less<>>;

// What stage 3 reads from the unpacked package for the output step.
struct PackageParts {
  std::vector<XLSX_SHEET> sheets;
  std::vector<XLSX_DEFINED_NAME> definedNames;
  // The r:id of each externalReference of the workbook part: the n-th is the source's [n].
  std::vector<std::string> externalReferenceIds;
  std::vector<XML_RELATIONSHIP> relationships;
  std::vector<std::string> sharedStrings;
  std::vector<XLSX_SHEET_FILE> sheetFiles;
  // The folder the workbook part was found in; relationship targets are resolved against it.
  std::string workbookFolder;
  // The workbook counts dates from 1904-01-01.
  bool date1904 = false;
  // The first workbookView's activeTab and firstSheet: 0-based positions in `sheets`.
  int64_t activeTab = 0;
  int64_t firstSheet = 0;
};

}  // namespace kendor
