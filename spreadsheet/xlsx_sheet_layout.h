// xlsx_sheet_layout.h -- a worksheet's layout as the elements of its sheet part: sheetPr,
// sheetViews, sheetFormatPr, cols, the rows' attributes, mergeCells and hyperlinks (with the
// relationships part their addresses need).
#ifndef KENDOR_SPREADSHEET_XLSX_SHEET_LAYOUT_H
#define KENDOR_SPREADSHEET_XLSX_SHEET_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kendor/spreadsheet/sheet_layout.h"

namespace kendor::spreadsheet::detail {

// Each appends its element (nothing when the layout has nothing for it), in the order the
// worksheet's schema gives them.
void AppendSheetProperties(std::string& out, const SheetLayout& layout);
void AppendSheetViews(std::string& out, const SheetLayout& layout, bool tabSelected);
void AppendSheetFormat(std::string& out, const SheetLayout& layout);
void AppendColumns(std::string& out, const SheetLayout& layout);
void AppendAutoFilter(std::string& out, const SheetLayout& layout);
void AppendMergeCells(std::string& out, const SheetLayout& layout);
// Links with an address name the relationship "rId<n>" of the sheet's relationships part, n
// counting those links from 1.
void AppendHyperlinks(std::string& out, const SheetLayout& layout);
// pageMargins, pageSetup and headerFooter.
void AppendPrinting(std::string& out, const SheetLayout& layout);

// The sheet part's relationships part; empty when the sheet needs none.
std::string SheetRelationshipsXml(const SheetLayout& layout);

// An upper bound of the bytes the layout adds to the sheet part.
uint64_t LayoutBytesBound(const SheetLayout& layout);

// The rows that have a look of their own, handed out in row order while the cells' rows are
// written: a row with cells gets its attributes in its start tag, a row without cells becomes
// an empty row element of its own.
class RowLayoutCursor {
 public:
  explicit RowLayoutCursor(const SheetLayout& layout) : rows_(layout.Rows()) {}
  // Before the row (0-based) of the next cell is opened: writes the rows without cells above it.
  void WriteRowsBefore(std::string& out, uint32_t row);
  // Within the start tag of the row (0-based) being opened: its attributes, if it has any.
  void AppendAttributesOf(std::string& out, uint32_t row);
  // After the last cell: the rows left.
  void WriteRemainingRows(std::string& out) { WriteRowsBefore(out, UINT32_MAX); }

 private:
  const std::vector<std::pair<int32_t, RowFormat>>& rows_;
  std::size_t next_ = 0;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XLSX_SHEET_LAYOUT_H
