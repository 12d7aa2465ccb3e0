// sheet_layout.cpp -- the checks and the compact storage of a worksheet's layout.
#include "kendor/spreadsheet/sheet_layout.h"

#include <algorithm>
#include <cmath>

#include "kendor/a1_address.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/spreadsheet/spreadsheet_error.h"

namespace kendor::spreadsheet {
namespace {

std::string Number(double value) {
  // to_string writes six decimals; trailing zeros and a bare point are dropped: 409.5 gives
  // "409.500000" and then "409.5", and 0 gives "0".
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Every check in this file refuses bad input with a limit error.
[[noreturn]] void Refuse(const std::string& message) {
  throw SpreadsheetError(SpreadsheetError::Kind::kLimit, message);
}

// Rows and columns of the layout are 1-based, unlike the cell storage.
bool IsRowInGrid(int32_t row) { return row >= 1 && row <= kMaxRows; }
bool IsColumnInGrid(int32_t column) { return column >= 1 && column <= kMaxColumns; }

std::string RectText(const CellRect& rect) {
  return A1CellText(rect.firstRow, rect.firstColumn) + ":" +
         A1CellText(rect.lastRow, rect.lastColumn);
}

// A one-cell rectangle passes, which SetView uses to check a single cell.
void CheckRect(const CellRect& rect, const char* what) {
  if (!IsRowInGrid(rect.firstRow) || !IsRowInGrid(rect.lastRow) ||
      !IsColumnInGrid(rect.firstColumn) || !IsColumnInGrid(rect.lastColumn) ||
      rect.firstRow > rect.lastRow || rect.firstColumn > rect.lastColumn) {
    Refuse(std::string(what) + " must be a rectangle inside the worksheet, top-left first.");
  }
}

void CheckOutlineLevel(uint8_t level) {
  if (level > kMaxOutlineLevel) {
    Refuse("An outline level lies between 0 and 7, not " + std::to_string(level) + ".");
  }
}

// A missing size passes; NaN and infinity are refused along with negative or oversized values.
void CheckSize(const std::optional<double>& size, double most, const char* what) {
  if (size && (!std::isfinite(*size) || *size < 0 || *size > most)) {
    Refuse(std::string(what) + " lies between 0 and " + Number(most) + ", not " + Number(*size) +
           ".");
  }
}

}  // namespace

// ---- Columns --------------------------------------------------------------------------------

void SheetLayout::SetColumns(const ColumnFormat& columns) {
  if (!IsColumnInGrid(columns.first) || !IsColumnInGrid(columns.last) ||
      columns.first > columns.last) {
    Refuse("Columns " + std::to_string(columns.first) + " to " + std::to_string(columns.last) +
           " are not a range of the worksheet's columns 1 to 16384.");
  }
  CheckSize(columns.width, kMaxColumnWidth, "A column's width");
  CheckOutlineLevel(columns.outlineLevel);
  // The ranges outside [first, last] stay; those reaching into it are cut back.
  std::vector<ColumnFormat> settled;
  // The ranges stay disjoint, so at most one old range is split in two; with the new range that
  // makes at most two more than now.
  settled.reserve(columns_.size() + 2);
  for (const ColumnFormat& range : columns_) {
    if (range.last < columns.first || range.first > columns.last) {
      settled.push_back(range);
      continue;
    }
    // Setting 4-6 over a range 1-10 leaves 1-3 and 7-10 around the new 4-6.
    if (range.first < columns.first) {
      ColumnFormat before = range;
      before.last = columns.first - 1;
      settled.push_back(before);
    }
    if (range.last > columns.last) {
      ColumnFormat after = range;
      after.first = columns.last + 1;
      settled.push_back(after);
    }
  }
  settled.push_back(columns);
  // The ranges are disjoint, so sorting by first column orders them fully.
  std::sort(settled.begin(), settled.end(),
            [](const ColumnFormat& a, const ColumnFormat& b) { return a.first < b.first; });
  columns_.clear();
  for (const ColumnFormat& range : settled) {
    // Neighbours that SameLook reports alike are joined: setting 4-6 with the look of 1-10 joins
    // the three pieces back into 1-10.
    if (!columns_.empty() && columns_.back().last + 1 == range.first &&
        columns_.back().SameLook(range)) {
      columns_.back().last = range.last;
    } else {
      columns_.push_back(range);
    }
  }
}

void SheetLayout::SetDefaultColumnWidth(std::optional<double> width) {
  CheckSize(width, kMaxColumnWidth, "The default column width");
  // An empty optional is accepted and clears the default width.
  defaultColumnWidth_ = width;
}

// ---- Rows -----------------------------------------------------------------------------------

void SheetLayout::SetRow(int32_t row, const RowFormat& format) {
  if (!IsRowInGrid(row)) {
    Refuse("Row " + std::to_string(row) + " lies outside the worksheet (rows 1 to 1048576).");
  }
  CheckSize(format.height, kMaxRowHeight, "A row's height");
  CheckOutlineLevel(format.outlineLevel);
  // rows_ is a log of calls: setting the last row again replaces that entry in place.
  if (!rows_.empty() && rows_.back().first == row) {
    rows_.back().second = format;
  } else {
    // An earlier row is appended out of order; it is sorted and the duplicates removed only when
    // the rows are settled.
    if (!rows_.empty() && rows_.back().first > row) rowsSettled_ = false;
    rows_.emplace_back(row, format);
  }
  // A default look is an entry only until the rows are settled.
  if (format.IsDefault()) rowsSettled_ = false;
}

void SheetLayout::SettleRows() const {
  if (rowsSettled_) return;
  // The stable sort keeps the call order within each row, so each row's last entry is the one set
  // latest. Setting row 5 to height 20, then row 3, then row 5 to the default look leaves only row
  // 3.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<int32_t, RowFormat>> settled;
  settled.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool lastOfItsRow = i + 1 == rows_.size() || rows_[i + 1].first != rows_[i].first;
    if (lastOfItsRow && !rows_[i].second.IsDefault()) settled.push_back(rows_[i]);
  }
  rows_ = std::move(settled);
  rowsSettled_ = true;
}

RowFormat SheetLayout::Row(int32_t row) const {
  SettleRows();
  // The settled list is sorted and unique, so a binary search finds the row; a row without an
  // entry has the default format.
  const auto found = std::lower_bound(rows_.begin(), rows_.end(), row,
                                      [](const auto& entry, int32_t r) { return entry.first < r; });
  return found != rows_.end() && found->first == row ? found->second : RowFormat{};
}

const std::vector<std::pair<int32_t, RowFormat>>& SheetLayout::Rows() const {
  SettleRows();
  // The reference holds until the next SetRow and settling change rows_.
  return rows_;
}

void SheetLayout::SetDefaultRowHeight(double height) {
  CheckSize(height, kMaxRowHeight, "The default row height");
  defaultRowHeight_ = height;
}

// ---- Merged ranges --------------------------------------------------------------------------

void SheetLayout::Merge(const CellRect& range) {
  CheckRect(range, "A merged range");
  if (range.IsOneCell()) Refuse("A merged range needs more than one cell.");
  if (const CellRect* merged = OverlappingMerge(range)) {
    Refuse("Cannot merge " + RectText(range) + ": it overlaps the merged range " +
           RectText(*merged) + ".");
  }
  const auto index = static_cast<uint32_t>(merged_.size());
  merged_.push_back(range);
  // Bands group kMergeBandRows rows, counted from 0: rows 1 to kMergeBandRows lie in band 0.
  const int32_t firstBand = (range.firstRow - 1) / kMergeBandRows;
  const int32_t lastBand = (range.lastRow - 1) / kMergeBandRows;
  if (lastBand - firstBand >= kMaxMergeBands) {
    // A merge spanning too many bands goes into one list that every lookup tests, rather than into
    // each band.
    tallMerges_.push_back(index);
    return;
  }
  for (int32_t band = firstBand; band <= lastBand; ++band) mergeBands_[band].push_back(index);
}

const CellRect* SheetLayout::OverlappingMerge(const CellRect& range) const {
  for (const uint32_t index : tallMerges_) {
    if (merged_[index].Overlaps(range)) return &merged_[index];
  }
  const int32_t firstBand = (range.firstRow - 1) / kMergeBandRows;
  const int32_t lastBand = (range.lastRow - 1) / kMergeBandRows;
  if (lastBand - firstBand >= kMaxMergeBands) {
    // A tall range: every band it covers may hold a merge, so all of them are tested.
    for (const CellRect& merged : merged_) {
      if (merged.Overlaps(range)) return &merged;
    }
    return nullptr;
  }
  for (int32_t band = firstBand; band <= lastBand; ++band) {
    // A band missing from the map holds no merge. A merge kept in several bands may be tested more
    // than once, with the same answer.
    const auto found = mergeBands_.find(band);
    if (found == mergeBands_.end()) continue;
    for (const uint32_t index : found->second) {
      if (merged_[index].Overlaps(range)) return &merged_[index];
    }
  }
  return nullptr;
}

// ---- View -----------------------------------------------------------------------------------

void SheetLayout::SetView(const SheetView& view) {
  // Each check refuses before anything is stored, so a refused view leaves the previous one in
  // place.
  if (view.zoom < kMinZoom || view.zoom > kMaxZoom) {
    Refuse("The zoom lies between 10 and 400 per cent, not " + std::to_string(view.zoom) + ".");
  }
  CheckRect({view.topRow, view.leftColumn, view.topRow, view.leftColumn}, "The first cell shown");
  CheckRect({view.activeRow, view.activeColumn, view.activeRow, view.activeColumn},
            "The active cell");
  if (view.paneState != SheetView::PaneState::kNone) {
    if (!std::isfinite(view.xSplit) || !std::isfinite(view.ySplit) || view.xSplit < 0 ||
        view.ySplit < 0 || (view.xSplit == 0 && view.ySplit == 0)) {
      Refuse("A split or frozen pane needs a positive split.");
    }
    if (view.paneState == SheetView::PaneState::kFrozen &&
        (view.xSplit != std::floor(view.xSplit) || view.ySplit != std::floor(view.ySplit) ||
         view.xSplit >= kMaxColumns || view.ySplit >= kMaxRows)) {
      Refuse("A frozen pane keeps whole columns and rows of the worksheet in view.");
    }
    // A pane's first cell of 0, 0 means it is not set, so it is not checked.
    if (view.paneTopRow != 0 || view.paneLeftColumn != 0) {
      CheckRect({view.paneTopRow, view.paneLeftColumn, view.paneTopRow, view.paneLeftColumn},
                "The pane's first cell");
    }
  }
  view_ = view;
}

// ---- Tab colour -----------------------------------------------------------------------------

void SheetLayout::SetTabColour(const SheetColour& colour) {
  if (!std::isfinite(colour.tint) || colour.tint < -1 || colour.tint > 1) {
    Refuse("A colour's tint lies between -1 and 1.");
  }
  // Colours of the other kinds are stored with their value unchecked.
  if ((colour.kind == SheetColour::Kind::kTheme || colour.kind == SheetColour::Kind::kIndexed) &&
      colour.value > 255) {
    Refuse("A theme or palette colour's index lies between 0 and 255.");
  }
  tabColour_ = colour;
}

// ---- Hyperlinks -----------------------------------------------------------------------------

void SheetLayout::AddHyperlink(Hyperlink link) {
  CheckRect(link.range, "A hyperlink's cells");
  // At least one of the three parts has to be given.
  if (link.address.empty() && link.location.empty() && link.tooltip.empty()) {
    Refuse("A hyperlink needs an address, a place in the workbook or a tooltip.");
  }
  // The place in the workbook has the same length limit as the address.
  if (link.address.size() > kMaxHyperlinkAddress || link.location.size() > kMaxHyperlinkAddress) {
    Refuse("A hyperlink's address is longer than 2,079 characters.");
  }
  if (link.tooltip.size() > kMaxHyperlinkTooltip) {
    Refuse("A hyperlink's tooltip is longer than 255 characters.");
  }
  hyperlinks_.push_back(std::move(link));
}

// ---- Filter and printing --------------------------------------------------------------------

void SheetLayout::SetAutoFilter(const CellRect& range) {
  CheckRect(range, "A filter's range");
  // A new filter range replaces the previous one.
  autoFilter_ = range;
}

void SheetLayout::SetMargins(const PageMargins& margins) {
  // kMarginFields names each margin member, and each one is checked against kMaxMargin.
  for (const MarginField& field : kMarginFields)
    CheckSize(margins.*field.value, kMaxMargin, "A page margin");
  margins_ = margins;
}

void SheetLayout::SetSetup(const PageSetup& setup) {
  // The paper number is only bounded below.
  if (setup.paperSize < 0) Refuse("A paper number is not negative.");
  if (setup.scale < kMinZoom || setup.scale > kMaxZoom) {
    Refuse("A print scale lies between 10 and 400 per cent, not " + std::to_string(setup.scale) +
           ".");
  }
  constexpr int32_t kMaxPages = 32767;
  // A fit of 0 is accepted in either direction.
  if (setup.fitToWidth < 0 || setup.fitToWidth > kMaxPages || setup.fitToHeight < 0 ||
      setup.fitToHeight > kMaxPages) {
    Refuse("A fit to pages lies between 0 and 32767 pages.");
  }
  setup_ = setup;
}

void SheetLayout::SetHeaderFooter(spreadsheet::HeaderFooter headerFooter) {
  for (const HeaderFooterField& field : kHeaderFooterFields) {
    // Each text listed in kHeaderFooterFields is checked against the same length limit before
    // anything is stored.
    if ((headerFooter.*field.text).size() > kMaxHeaderFooterText)
      Refuse("A header or footer is longer than 255 characters.");
  }
  headerFooter_ = std::move(headerFooter);
}

}  // namespace kendor::spreadsheet
