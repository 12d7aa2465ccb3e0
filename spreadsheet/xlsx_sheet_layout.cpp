// xlsx_sheet_layout.cpp -- writing a worksheet's layout into its sheet part.
#include "xlsx_sheet_layout.h"

#include <algorithm>
#include <cstdio>

#include "kendor/a1_address.h"
#include "xml_text.h"

namespace kendor::spreadsheet::detail {
namespace {

// The relationship type that SheetRelationshipsXml gives every hyperlink with an external address.
constexpr std::string_view kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
// Markup of one element the layout adds, besides its texts.
constexpr uint64_t kMaxElementMarkup = 256;
// The worst growth of a text written as an attribute (a tab becomes "&#9;").
constexpr uint64_t kMaxAttributeGrowth = 6;

// Writes ` name="value"` with its leading space, so calls can follow an element name or the
// previous attribute directly; AppendIntegerAttribute below does the same for integers.
void AppendNumberAttribute(std::string& out, std::string_view name, double value) {
  out.push_back(' ');
  out.append(name).append("=\"");
  AppendNumber(out, value);
  out.push_back('"');
}

void AppendIntegerAttribute(std::string& out, std::string_view name, int64_t value) {
  out.push_back(' ');
  out.append(name).append("=\"");
  AppendInteger(out, value);
  out.push_back('"');
}

// An off flag writes nothing, so the attribute keeps its schema default.
void AppendFlag(std::string& out, std::string_view name, bool on) {
  if (on) out.append(" ").append(name).append("=\"1\"");
}

// A rect of one cell is written as a single reference; any larger rect is written as its first
// corner, a colon and its last corner.
void AppendRect(std::string& out, const CellRect& rect) {
  AppendA1Cell(out, rect.firstRow, rect.firstColumn);
  if (rect.IsOneCell()) return;
  out.push_back(':');
  AppendA1Cell(out, rect.lastRow, rect.lastColumn);
}

// Writes the colour as one empty element. The kind picks the attribute, kNone adds none, and a
// nonzero tint is added to any kind.
void AppendColour(std::string& out, std::string_view element, const SheetColour& colour) {
  out.append("<").append(element);
  switch (colour.kind) {
    case SheetColour::Kind::kRgb: {
      char argb[9];
      // The value goes out as exactly eight uppercase hex digits, zero-padded: 0xFF00A0 becomes
      // "00FF00A0". The buffer holds those eight digits and the terminator.
      std::snprintf(argb, sizeof argb, "%08X", static_cast<unsigned>(colour.value));
      out.append(" rgb=\"").append(argb).append("\"");
      break;
    }
    case SheetColour::Kind::kTheme:
      AppendIntegerAttribute(out, "theme", colour.value);
      break;
    case SheetColour::Kind::kIndexed:
      AppendIntegerAttribute(out, "indexed", colour.value);
      break;
    case SheetColour::Kind::kAutomatic:
      out.append(" auto=\"1\"");
      break;
    case SheetColour::Kind::kNone:
      break;
  }
  if (colour.tint != 0) AppendNumberAttribute(out, "tint", colour.tint);
  out.append("/>");
}

// The pane that holds the cursor: the one below and right of the split that the split makes.
std::string_view ActivePane(const SheetView& view) {
  // xSplit 2 with ySplit 3 gives bottomRight, xSplit 0 with ySplit 3 gives bottomLeft, and xSplit
  // 2 with ySplit 0 gives topRight.
  if (view.xSplit > 0 && view.ySplit > 0) return "bottomRight";
  return view.ySplit > 0 ? "bottomLeft" : "topRight";
}

// Called only when the view has a pane state. A zero split on either axis is left out. topLeftCell
// is written only when paneTopRow is positive, and it pairs that row with paneLeftColumn.
void AppendPane(std::string& out, const SheetView& view) {
  out.append("<pane");
  if (view.xSplit > 0) AppendNumberAttribute(out, "xSplit", view.xSplit);
  if (view.ySplit > 0) AppendNumberAttribute(out, "ySplit", view.ySplit);
  if (view.paneTopRow > 0) {
    out.append(" topLeftCell=\"");
    AppendA1Cell(out, view.paneTopRow, view.paneLeftColumn);
    out.push_back('"');
  }
  // AppendSheetViews gives the selection the same value, so the cursor's selection sits in the
  // pane named here.
  out.append(" activePane=\"").append(ActivePane(view)).append("\"");
  // Any pane state other than frozen leaves state out, which keeps its schema default.
  if (view.paneState == SheetView::PaneState::kFrozen) out.append(" state=\"frozen\"");
  out.append("/>");
}

// The deepest outline level among the row formats or the column spans: levels 1, 3 and 2 give 3.
// With nothing outlined it returns 0, and AppendSheetFormat then leaves the attribute out.
uint8_t HighestLevel(const SheetLayout& layout, bool rows) {
  uint8_t level = 0;
  if (rows) {
    for (const auto& [row, format] : layout.Rows()) level = std::max(level, format.outlineLevel);
  } else {
    for (const ColumnFormat& columns : layout.Columns())
      level = std::max(level, columns.outlineLevel);
  }
  return level;
}

}  // namespace

// sheetPr is written only when the sheet has a tab colour, a summary row or column that is not
// below or right, or fit-to-page. outlinePr carries only the flags that are off.
void AppendSheetProperties(std::string& out, const SheetLayout& layout) {
  const bool colour = layout.TabColour().kind != SheetColour::Kind::kNone;
  const bool outline = !layout.SummaryBelow() || !layout.SummaryRight();
  const bool fitToPage = layout.Setup().fitToPage;
  if (!colour && !outline && !fitToPage) return;
  out.append("<sheetPr>");
  if (colour) AppendColour(out, "tabColor", layout.TabColour());
  if (outline) {
    out.append("<outlinePr");
    if (!layout.SummaryBelow()) out.append(" summaryBelow=\"0\"");
    if (!layout.SummaryRight()) out.append(" summaryRight=\"0\"");
    out.append("/>");
  }
  if (fitToPage) out.append("<pageSetUpPr fitToPage=\"1\"/>");
  out.append("</sheetPr>");
}

// Always writes one sheetView. Attributes appear only where the view differs from gridlines shown,
// left-to-right, zoom 100 and a top-left cell of (1,1): a zoom of 75 adds zoomScale="75".
void AppendSheetViews(std::string& out, const SheetLayout& layout, bool tabSelected) {
  const SheetView& view = layout.View();
  out.append("<sheetViews><sheetView");
  if (!view.showGridLines) out.append(" showGridLines=\"0\"");
  AppendFlag(out, "rightToLeft", view.rightToLeft);
  AppendFlag(out, "tabSelected", tabSelected);
  if (view.zoom != 100) AppendIntegerAttribute(out, "zoomScale", view.zoom);
  if (view.topRow != 1 || view.leftColumn != 1) {
    out.append(" topLeftCell=\"");
    AppendA1Cell(out, view.topRow, view.leftColumn);
    out.push_back('"');
  }
  // View 0 ties this sheet view to the workbook's first view.
  out.append(" workbookViewId=\"0\">");
  if (view.paneState != SheetView::PaneState::kNone) AppendPane(out, view);
  // The selection is written when the cursor is not at (1,1), and also whenever there is a pane so
  // that it can name that pane. Its sqref is the active cell alone.
  if (view.activeRow != 1 || view.activeColumn != 1 ||
      view.paneState != SheetView::PaneState::kNone) {
    out.append("<selection");
    if (view.paneState != SheetView::PaneState::kNone)
      out.append(" pane=\"").append(ActivePane(view)).append("\"");
    out.append(" activeCell=\"");
    AppendA1Cell(out, view.activeRow, view.activeColumn);
    out.append("\" sqref=\"");
    AppendA1Cell(out, view.activeRow, view.activeColumn);
    out.append("\"/>");
  }
  out.append("</sheetView></sheetViews>");
}

// defaultRowHeight is always written; defaultColWidth only when the layout sets one.
void AppendSheetFormat(std::string& out, const SheetLayout& layout) {
  out.append("<sheetFormatPr");
  if (layout.DefaultColumnWidth())
    AppendNumberAttribute(out, "defaultColWidth", *layout.DefaultColumnWidth());
  AppendNumberAttribute(out, "defaultRowHeight", layout.DefaultRowHeight());
  // Readers show outline symbols only up to the levels announced here.
  if (const uint8_t rows = HighestLevel(layout, true))
    AppendIntegerAttribute(out, "outlineLevelRow", rows);
  if (const uint8_t columns = HighestLevel(layout, false))
    AppendIntegerAttribute(out, "outlineLevelCol", columns);
  out.append("/>");
}

// One col element per column span. A span of columns 2 to 4 with width 12 gives min="2" max="4"
// width="12". With no spans nothing is written.
void AppendColumns(std::string& out, const SheetLayout& layout) {
  if (layout.Columns().empty()) return;
  out.append("<cols>");
  for (const ColumnFormat& columns : layout.Columns()) {
    out.append("<col");
    AppendIntegerAttribute(out, "min", columns.first);
    AppendIntegerAttribute(out, "max", columns.last);
    if (columns.width) AppendNumberAttribute(out, "width", *columns.width);
    AppendFlag(out, "hidden", columns.hidden);
    AppendFlag(out, "customWidth", columns.customWidth);
    if (columns.outlineLevel > 0) AppendIntegerAttribute(out, "outlineLevel", columns.outlineLevel);
    AppendFlag(out, "collapsed", columns.collapsed);
    out.append("/>");
  }
  out.append("</cols>");
}

// The filter range is one rect, written with AppendRect.
void AppendAutoFilter(std::string& out, const SheetLayout& layout) {
  if (!layout.AutoFilter()) return;
  out.append("<autoFilter ref=\"");
  AppendRect(out, *layout.AutoFilter());
  out.append("\"/>");
}

// The count is the number of merged ranges, followed by one mergeCell per range in the layout's
// order.
void AppendMergeCells(std::string& out, const SheetLayout& layout) {
  const std::vector<CellRect>& merged = layout.MergedRanges();
  if (merged.empty()) return;
  out.append("<mergeCells count=\"");
  AppendInteger(out, merged.size());
  out.append("\">");
  for (const CellRect& range : merged) {
    out.append("<mergeCell ref=\"");
    AppendRect(out, range);
    out.append("\"/>");
  }
  out.append("</mergeCells>");
}

// The counter counts only links that have an address, in the same order SheetRelationshipsXml
// uses, so both give the same link the same id. Links of internal, external and external get no
// r:id, rId1 and rId2. A change to the order or to the skip rule has to be made in both functions.
void AppendHyperlinks(std::string& out, const SheetLayout& layout) {
  if (layout.Hyperlinks().empty()) return;
  out.append("<hyperlinks>");
  int32_t relationship = 0;
  for (const Hyperlink& link : layout.Hyperlinks()) {
    out.append("<hyperlink ref=\"");
    AppendRect(out, link.range);
    out.push_back('"');
    if (!link.address.empty()) {
      out.append(" r:id=\"rId");
      AppendInteger(out, ++relationship);
      out.push_back('"');
    }
    // Empty texts are left out. AppendXmlAttribute writes the quoted, escaped value after the "=".
    const auto attribute = [&](std::string_view name, const std::string& text) {
      if (text.empty()) return;
      out.append(" ").append(name).append("=");
      AppendXmlAttribute(out, text);
    };
    attribute("location", link.location);
    attribute("tooltip", link.tooltip);
    attribute("display", link.display);
    out.append("/>");
  }
  out.append("</hyperlinks>");
}

// Writes pageMargins, pageSetup and headerFooter in that order, each only when the layout has
// something for it.
void AppendPrinting(std::string& out, const SheetLayout& layout) {
  if (const auto& margins = layout.Margins()) {
    out.append("<pageMargins");
    // kMarginFields pairs each attribute name with a pointer to its member, so every margin is
    // written in that table's order.
    for (const MarginField& field : kMarginFields)
      AppendNumberAttribute(out, field.name, (*margins).*field.value);
    out.append("/>");
  }
  const PageSetup& setup = layout.Setup();
  // pageSetup is written only when some setting differs from paper size 0, scale 100, a fit of 1
  // by 1 and the default orientation, and then only the settings that differ. A scale of 80 alone
  // gives <pageSetup scale="80"/>. The fitToPage switch itself goes in sheetPr.
  if (setup.paperSize != 0 || setup.scale != 100 || setup.fitToWidth != 1 ||
      setup.fitToHeight != 1 || setup.orientation != PageSetup::Orientation::kDefault) {
    out.append("<pageSetup");
    if (setup.paperSize != 0) AppendIntegerAttribute(out, "paperSize", setup.paperSize);
    if (setup.scale != 100) AppendIntegerAttribute(out, "scale", setup.scale);
    if (setup.fitToWidth != 1) AppendIntegerAttribute(out, "fitToWidth", setup.fitToWidth);
    if (setup.fitToHeight != 1) AppendIntegerAttribute(out, "fitToHeight", setup.fitToHeight);
    if (setup.orientation != PageSetup::Orientation::kDefault) {
      out.append(setup.orientation == PageSetup::Orientation::kLandscape
                     ? " orientation=\"landscape\""
                     : " orientation=\"portrait\"");
    }
    out.append("/>");
  }
  const HeaderFooter& texts = layout.HeaderFooter();
  if (texts.IsEmpty()) return;
  out.append("<headerFooter");
  AppendFlag(out, "differentOddEven", texts.differentOddEven);
  AppendFlag(out, "differentFirst", texts.differentFirst);
  out.push_back('>');
  // Each text of kHeaderFooterFields gets its own element, named by the table, and empty texts are
  // skipped.
  for (const HeaderFooterField& field : kHeaderFooterFields) {
    const std::string& text = texts.*field.text;
    if (text.empty()) continue;
    out.append("<").append(field.name).append(">");
    AppendXmlText(out, text, TextEscaping::kFormula);
    out.append("</").append(field.name).append(">");
  }
  out.append("</headerFooter>");
}

// The root is opened only at the first link with an address. A sheet without such links therefore
// gets an empty string, and no relationships part is needed.
std::string SheetRelationshipsXml(const SheetLayout& layout) {
  std::string out;
  int32_t relationship = 0;
  for (const Hyperlink& link : layout.Hyperlinks()) {
    if (link.address.empty()) continue;
    if (out.empty()) {
      out.append(kXmlDeclaration);
      out.append(
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\">");
    }
    out.append("<Relationship Id=\"rId");
    AppendInteger(out, ++relationship);
    out.append("\" Type=\"").append(kHyperlinkType).append("\" Target=");
    AppendXmlAttribute(out, link.address);
    out.append(" TargetMode=\"External\"/>");
  }
  if (!out.empty()) out.append("</Relationships>");
  return out;
}

// Counts 256 bytes for each of 8 fixed elements and for each column span, row, merged range and
// hyperlink, plus six times the length of each free text. For 2 spans, 10 rows, one link with 20
// characters of text and no header texts: 256 × 21 + 120 = 5496. Addresses are not counted here
// because they go to the relationships part.
uint64_t LayoutBytesBound(const SheetLayout& layout) {
  uint64_t bytes = kMaxElementMarkup * (8 + layout.Columns().size() + layout.Rows().size() +
                                        layout.MergedRanges().size() + layout.Hyperlinks().size());
  for (const Hyperlink& link : layout.Hyperlinks()) {
    bytes +=
        (link.location.size() + link.tooltip.size() + link.display.size()) * kMaxAttributeGrowth;
  }
  const HeaderFooter& texts = layout.HeaderFooter();
  for (const HeaderFooterField& field : kHeaderFooterFields)
    bytes += (texts.*field.text).size() * kMaxAttributeGrowth;
  return bytes;
}

// `row` is 0-based and each entry's first is 1-based, so first <= row holds only for formatted
// rows above the cell's row. With the next cell in row 4 (r="5") and formatted rows 2 and 5, row 2
// becomes an empty element and row 5 stays pending for AppendAttributesOf.
void RowLayoutCursor::WriteRowsBefore(std::string& out, uint32_t row) {
  while (next_ < rows_.size() && static_cast<uint64_t>(rows_[next_].first) <= row) {
    out.append("<row r=\"");
    AppendInteger(out, rows_[next_].first);
    out.push_back('"');
    // AppendAttributesOf advances next_, and that is what moves this loop on.
    AppendAttributesOf(out, static_cast<uint32_t>(rows_[next_].first - 1));
    out.append("/>");
  }
}

// Acts only when the pending entry is exactly this row; otherwise it writes nothing and the cursor
// stays put. Entries must be in ascending row order, and WriteRowsBefore must run for the same row
// first, or an earlier pending row blocks this one. customHeight is written only together with a
// height.
void RowLayoutCursor::AppendAttributesOf(std::string& out, uint32_t row) {
  if (next_ >= rows_.size() || static_cast<uint32_t>(rows_[next_].first - 1) != row) return;
  const RowFormat& format = rows_[next_].second;
  ++next_;
  if (format.height) {
    AppendNumberAttribute(out, "ht", *format.height);
    AppendFlag(out, "customHeight", format.customHeight);
  }
  AppendFlag(out, "hidden", format.hidden);
  if (format.outlineLevel > 0) AppendIntegerAttribute(out, "outlineLevel", format.outlineLevel);
  AppendFlag(out, "collapsed", format.collapsed);
}

}  // namespace kendor::spreadsheet::detail
