// sheet_layout.h -- how a worksheet looks apart from its cells' formats: column widths, row
// heights, hidden and outlined columns and rows, merged ranges, the sheet's view, tab colour and
// hyperlinks.
//
// Sizes are kept in the units the application shows (a column's width in characters of the
// default font, a row's height in points), which both file formats convert from and to. Only
// rows that differ from the sheet's default are kept: a sheet of a million plain cells holds no
// row entries at all. Every setter refuses what the application would refuse (a range outside
// the grid, a merge overlapping another, a width past 255 characters...) with SpreadsheetError
// and leaves the layout unchanged.
#ifndef KENDOR_SPREADSHEET_SHEET_LAYOUT_H
#define KENDOR_SPREADSHEET_SHEET_LAYOUT_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kendor::spreadsheet {

// Widest column and tallest row the application takes (8,190 twips: the height it saves for
// its tallest row).
inline constexpr double kMaxColumnWidth = 255;
inline constexpr double kMaxRowHeight = 409.5;
inline constexpr uint8_t kMaxOutlineLevel = 7;
inline constexpr int32_t kMinZoom = 10;
inline constexpr int32_t kMaxZoom = 400;
// Longest hyperlink address and tooltip, in UTF-8 bytes here (the application counts 2,079
// and 255 characters; bytes bound both without cutting a file's link short).
inline constexpr std::size_t kMaxHyperlinkAddress = 2079 * 4;
inline constexpr std::size_t kMaxHyperlinkTooltip = 255 * 4;
// Widest page margin, in inches, and longest header or footer text (255 characters, in bytes).
inline constexpr double kMaxMargin = 49;
inline constexpr std::size_t kMaxHeaderFooterText = 255 * 4;

enum class SheetVisibility : uint8_t { kVisible, kHidden, kVeryHidden };

// A colour as a file names it. RGB is the colour itself; a theme or palette entry is kept as it
// was read and written back the same way (its look depends on the workbook's theme).
struct SheetColour {
  enum class Kind : uint8_t { kNone, kRgb, kTheme, kIndexed, kAutomatic };
  Kind kind = Kind::kNone;
  uint32_t value = 0;  // ARGB for kRgb; the theme or palette index otherwise
  double tint = 0;     // -1 to 1: darker or lighter
  bool operator==(const SheetColour&) const = default;
};

// A rectangle of cells, 1-based and inclusive.
struct CellRect {
  int32_t firstRow = 1;
  int32_t firstColumn = 1;
  int32_t lastRow = 1;
  int32_t lastColumn = 1;
  bool operator==(const CellRect&) const = default;
  bool Overlaps(const CellRect& other) const {
    return firstRow <= other.lastRow && other.firstRow <= lastRow &&
           firstColumn <= other.lastColumn && other.firstColumn <= lastColumn;
  }
  bool IsOneCell() const { return firstRow == lastRow && firstColumn == lastColumn; }
};

// Columns first to last (1-based) sharing one look.
struct ColumnFormat {
  int32_t first = 1;
  int32_t last = 1;
  std::optional<double> width;  // characters; none: the sheet's default
  bool customWidth = false;     // set by the user rather than fitted
  bool hidden = false;
  uint8_t outlineLevel = 0;
  bool collapsed = false;
  bool operator==(const ColumnFormat&) const = default;
  // Same look, whatever columns.
  bool SameLook(const ColumnFormat& other) const {
    return width == other.width && customWidth == other.customWidth && hidden == other.hidden &&
           outlineLevel == other.outlineLevel && collapsed == other.collapsed;
  }
};

// One row's look. A row without one has the sheet's default height and is shown.
struct RowFormat {
  std::optional<double> height;  // points; none: the sheet's default
  bool customHeight = false;     // set by the user rather than fitted to the contents
  bool hidden = false;
  uint8_t outlineLevel = 0;
  bool collapsed = false;
  bool operator==(const RowFormat&) const = default;
  bool IsDefault() const { return *this == RowFormat{}; }
};

// The sheet's window: panes, zoom, grid lines, direction and selection.
struct SheetView {
  enum class PaneState : uint8_t { kNone, kSplit, kFrozen };
  PaneState paneState = PaneState::kNone;
  // Frozen: the columns and rows kept in view. Split: the split's position in 1/20 point.
  double xSplit = 0;
  double ySplit = 0;
  // First cell shown in the pane below and right of the split; row 0 for none.
  int32_t paneTopRow = 0;
  int32_t paneLeftColumn = 0;
  // First cell shown in the window.
  int32_t topRow = 1;
  int32_t leftColumn = 1;
  int32_t zoom = 100;  // per cent
  bool showGridLines = true;
  bool rightToLeft = false;
  // The cell the cursor is on.
  int32_t activeRow = 1;
  int32_t activeColumn = 1;
  bool operator==(const SheetView&) const = default;
};

// A link on a rectangle of cells: to an address outside the workbook (a URL or a file), to a
// place in it ("Sheet2!A1", a defined name), or to a place in another file (both); or only a
// tip shown over the cells.
struct Hyperlink {
  CellRect range;
  std::string address;   // URL or file; empty for a place in this workbook
  std::string location;  // place: a reference or name; for an address, the part after "#"
  std::string tooltip;
  std::string display;  // the text the cell shows, as the file recorded it
  bool operator==(const Hyperlink&) const = default;
};

// Page margins in inches.
struct PageMargins {
  double left = 0.7;
  double right = 0.7;
  double top = 0.75;
  double bottom = 0.75;
  double header = 0.3;
  double footer = 0.3;
  bool operator==(const PageMargins&) const = default;
};

// How the sheet is printed: paper, orientation, and scaling by a percentage or to a number of
// pages (fitToPage).
struct PageSetup {
  enum class Orientation : uint8_t { kDefault, kPortrait, kLandscape };
  Orientation orientation = Orientation::kDefault;
  int32_t paperSize = 0;  // the printer's paper number; 0 for the default paper
  int32_t scale = 100;    // per cent, 10 to 400
  bool fitToPage = false;
  int32_t fitToWidth = 1;  // pages across; 0: as many as needed
  int32_t fitToHeight = 1;
  bool operator==(const PageSetup&) const = default;
};

// Header and footer texts, with the application's codes (&P, &D, &"font"...) as typed.
struct HeaderFooter {
  bool differentOddEven = false;
  bool differentFirst = false;
  std::string oddHeader, oddFooter, evenHeader, evenFooter, firstHeader, firstFooter;
  bool operator==(const HeaderFooter&) const = default;
  bool IsEmpty() const { return *this == HeaderFooter{}; }
};

// The margins and the header and footer texts by the names files give them, in the order files
// list them: one table for the readers, the writers and the checks.
struct MarginField {
  const char* name;
  double PageMargins::*value;
};
inline constexpr MarginField kMarginFields[] = {
    {"left", &PageMargins::left},     {"right", &PageMargins::right},
    {"top", &PageMargins::top},       {"bottom", &PageMargins::bottom},
    {"header", &PageMargins::header}, {"footer", &PageMargins::footer},
};
struct HeaderFooterField {
  const char* name;
  std::string HeaderFooter::*text;
};
inline constexpr HeaderFooterField kHeaderFooterFields[] = {
    {"oddHeader", &HeaderFooter::oddHeader},     {"oddFooter", &HeaderFooter::oddFooter},
    {"evenHeader", &HeaderFooter::evenHeader},   {"evenFooter", &HeaderFooter::evenFooter},
    {"firstHeader", &HeaderFooter::firstHeader}, {"firstFooter", &HeaderFooter::firstFooter},
};

class SheetLayout {
 public:
  // ---- Columns ----
  // Gives columns first to last the look; columns of an earlier range that it covers take it
  // instead of theirs. Refused: columns outside 1 to 16,384 or in the wrong order, a width
  // below 0 or past 255, an outline level past 7.
  void SetColumns(const ColumnFormat& columns);
  // Ranges in column order, without overlaps; neighbours with the same look are joined.
  const std::vector<ColumnFormat>& Columns() const { return columns_; }
  // Width of every column without one of its own; none: the application's default.
  std::optional<double> DefaultColumnWidth() const { return defaultColumnWidth_; }
  void SetDefaultColumnWidth(std::optional<double> width);

  // ---- Rows ----
  // Refused: a row outside 1 to 1,048,576, a height below 0 or past 409.5 points, an outline
  // level past 7. A default look removes the row's entry.
  void SetRow(int32_t row, const RowFormat& format);
  RowFormat Row(int32_t row) const;
  // Rows with a look of their own, in row order.
  const std::vector<std::pair<int32_t, RowFormat>>& Rows() const;
  // Height of every row without one of its own, in points.
  double DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(double height);

  // Whether a summary row lies below its detail rows and a summary column right of its details.
  bool SummaryBelow() const { return summaryBelow_; }
  bool SummaryRight() const { return summaryRight_; }
  void SetOutlineSummary(bool below, bool right) {
    summaryBelow_ = below;
    summaryRight_ = right;
  }

  // ---- Merged ranges ----
  // Refused: a single cell, a rectangle outside the grid, one overlapping a merged range.
  void Merge(const CellRect& range);
  const std::vector<CellRect>& MergedRanges() const { return merged_; }

  // ---- View ----
  // Refused: a zoom outside 10 to 400 per cent, cells outside the grid, a frozen pane whose
  // split is not whole columns and rows inside the grid, a negative split.
  void SetView(const SheetView& view);
  const SheetView& View() const { return view_; }

  // ---- Tab colour ----
  const SheetColour& TabColour() const { return tabColour_; }
  // Refused: a tint outside -1 to 1, a theme or palette index past 255.
  void SetTabColour(const SheetColour& colour);

  // ---- Hyperlinks ----
  // Refused: a range outside the grid, a link with no address, location or tooltip (a link
  // may be only a tip shown over its cells), an address past 2,079 characters, a tooltip past
  // 255.
  void AddHyperlink(Hyperlink link);
  const std::vector<Hyperlink>& Hyperlinks() const { return hyperlinks_; }

  // ---- Filter and printing ----
  // The range under the filter buttons (the criteria are not kept). Refused outside the grid.
  const std::optional<CellRect>& AutoFilter() const { return autoFilter_; }
  void SetAutoFilter(const CellRect& range);
  // None: the application's defaults. Refused: a margin below 0 or past 49 inches.
  const std::optional<PageMargins>& Margins() const { return margins_; }
  void SetMargins(const PageMargins& margins);
  // Refused: a paper number below 0, a scale outside 10 to 400, pages below 0 or past 32,767.
  const PageSetup& Setup() const { return setup_; }
  void SetSetup(const PageSetup& setup);
  // Refused: a text longer than 255 characters.
  const spreadsheet::HeaderFooter& HeaderFooter() const { return headerFooter_; }
  void SetHeaderFooter(spreadsheet::HeaderFooter headerFooter);

 private:
  // Sorts and settles the rows set out of order (the later entry of a row wins).
  void SettleRows() const;
  // The merged range `range` overlaps, or null.
  const CellRect* OverlappingMerge(const CellRect& range) const;

  // Merged ranges are found by the bands of rows they cover, so that a sheet of many merges
  // does not test every one for each new one; a range over more bands is kept apart and
  // tested always (there are few such).
  static constexpr int32_t kMergeBandRows = 64;
  static constexpr int32_t kMaxMergeBands = 64;

  std::vector<ColumnFormat> columns_;
  std::optional<double> defaultColumnWidth_;
  // Appended in row order as engines mostly set them; a row out of order marks them unsettled,
  // and they are sorted once when next read, rather than moved on every insert.
  mutable std::vector<std::pair<int32_t, RowFormat>> rows_;
  mutable bool rowsSettled_ = true;
  double defaultRowHeight_ = 15;
  bool summaryBelow_ = true;
  bool summaryRight_ = true;
  std::vector<CellRect> merged_;
  std::unordered_map<int32_t, std::vector<uint32_t>> mergeBands_;  // band -> merged_ indexes
  std::vector<uint32_t> tallMerges_;
  SheetView view_;
  SheetColour tabColour_;
  std::vector<Hyperlink> hyperlinks_;
  std::optional<CellRect> autoFilter_;
  std::optional<PageMargins> margins_;
  PageSetup setup_;
  spreadsheet::HeaderFooter headerFooter_;
};

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_SHEET_LAYOUT_H
