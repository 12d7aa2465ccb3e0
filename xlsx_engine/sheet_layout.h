// sheet_layout.h -- reading how a worksheet part looks (sheetPr, sheetViews, sheetFormatPr,
// cols, the rows' attributes, autoFilter, mergeCells, hyperlinks, pageMargins, pageSetup,
// headerFooter) and the workbook's sheet states and active tab.
//
// Each piece is read by the tolerant scanner on its own: a piece that cannot be trusted (an
// element cut before its tag closes, a range outside the grid, a link whose relationship is
// missing, anything the application refuses) is left out with a log line and costs neither the
// other pieces nor any cell.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "kendor/spreadsheet/application.h"
#include "xlsx_file.h"
#include "xml_scanner.h"

namespace kendor {

class SheetLayoutReader {
 public:
  // `relationshipsPath` is the sheet part's relationships part (it may be missing).
  SheetLayoutReader(const CXLSXFile5& file, XmlPartScanner& part, std::string relationshipsPath,
                    spreadsheet::Worksheet& sheet);

  // What comes before the cells: sheetPr, sheetViews, sheetFormatPr and cols.
  void ReadHead();
  // The row elements between `from` and `to` (the bytes between two cells).
  void ReadRows(uint64_t from, uint64_t to);
  // The one row element between `from` and `to`, whose start tag's attributes the caller has in
  // hand: a plain row without a look costs no search; any other is read as ReadRows reads it.
  void ReadPlainRow(std::string_view attributes, uint64_t from, uint64_t to);
  // The rows after the last cell (ending at `from`), then what follows the cells.
  void ReadTail(uint64_t from);
  // One line with the counts of what was kept, when anything was.
  void LogCounts() const;

  // Relationships path of a sheet part: "<folder>/_rels/<name>.rels".
  static std::string RelationshipsPathOf(const std::string& sheetPath);

 private:
  // The start tag closes: the element was not cut inside its tag.
  bool IsWhole(const ElementBounds& element);
  // Its end tag follows its content: the text was not cut.
  bool IsClosed(const ElementBounds& element);
  void LeaveOut(const ElementBounds& element);
  template <typename Apply>
  void Keep(const ElementBounds& element, Apply apply);
  // Keep for every element `name` inside the first `container` element in [from, end].
  template <typename Apply>
  void KeepEach(uint64_t from, uint64_t end, std::string_view container, std::string_view name,
                Apply apply);

  void ReadSheetProperties(uint64_t end);
  void ReadSheetView(uint64_t end);
  void ReadSheetFormat(uint64_t end);
  void ReadColumns(uint64_t end);
  void ReadRow(const ElementBounds& element);
  // Where the cells end: the sheetData end tag after `from`, the end of an empty sheetData, else
  // the end of the part.
  uint64_t CellsEnd(uint64_t from);
  void ReadMergedRanges(uint64_t from, uint64_t end);
  void ReadHyperlinks(uint64_t from, uint64_t end);
  void ReadHyperlinkTargets();
  void ReadAutoFilter(uint64_t from, uint64_t end);
  void ReadPrinting(uint64_t from, uint64_t end);

  const CXLSXFile5& file_;
  XmlPartScanner& part_;
  std::string relationshipsPath_;
  spreadsheet::Worksheet& sheet_;
  int32_t lastRow_ = 0;  // the row of the last row element, for one without r
  std::unordered_map<std::string, std::string> hyperlinkTargets_;  // by relationship id
  bool targetsRead_ = false;
  uint64_t rows_ = 0;
};

// Reads each sheet entry's state (in the order of parts.sheets) and the first workbookView's
// activeTab and firstSheet from the workbook part at `workbookPath`.
void ReadSheetStates(const CXLSXFile5& file, const std::string& workbookPath, PackageParts& parts);

// Hides the listed sheets the source hid and makes its active sheet active, once every sheet is
// recovered. What the application refuses (hiding the last visible sheet, activating a hidden
// one) is left as it was, with a log line.
void ApplySheetStates(const CXLSXFile5& file, const PackageParts& parts,
                      spreadsheet::Workbook& workbook);

}  // namespace kendor
