// sheet_layout.cpp -- a worksheet part's layout and the workbook's sheet states, read piece by
// piece with the tolerant scanner.
#include "sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "cell_recovery.h"
#include "kendor/a1_address.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;

// Longest piece of a left-out element's tag quoted in the log.
constexpr uint64_t kMaxQuotedTag = 120;

// The base of every attribute reader below: the scanner's reading of the attribute's value, or
// nothing when the scanner finds no attribute of that name in the element's tag.
std::optional<std::string> Attribute(XmlPartScanner& part, const ElementBounds& element,
                                     std::string_view name) {
  std::string value;
  if (!part.ReadAttribute(element, name, value)) return std::nullopt;
  return value;
}

// A number as written; nothing when the whole text is not one.
std::optional<double> NumberAttribute(XmlPartScanner& part, const ElementBounds& element,
                                      std::string_view name) {
  const std::optional<std::string> text = Attribute(part, element, name);
  if (!text) return std::nullopt;
  double value = 0;
  // The whole text must be one number: "12px" stops at the "p" and gives nothing, a leading space
  // or "+" gives nothing at once, and "inf" or "nan", which from_chars can take, are turned away
  // by the finiteness test.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A whole number in [0, most]; nothing otherwise.
std::optional<int64_t> WholeAttribute(XmlPartScanner& part, const ElementBounds& element,
                                      std::string_view name, int64_t most) {
  const std::optional<double> value = NumberAttribute(part, element, name);
  // Traced: "3" and "3.0" give 3; "2.5" differs from its floor and "-1" is below zero, so both
  // give nothing, as does any value above `most`.
  if (!value || *value < 0 || *value > static_cast<double>(most) || *value != std::floor(*value))
    return std::nullopt;
  return static_cast<int64_t>(*value);
}

// xsd:boolean; `fallback` when the attribute is missing or is not one.
bool FlagAttribute(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                   bool fallback) {
  const std::optional<std::string> text = Attribute(part, element, name);
  if (!text) return fallback;
  // "TRUE" and "False" count, since case is ignored for the words; "yes", "2" or an empty value
  // fall back.
  if (*text == "1" || EqualsIgnoringCase(*text, "true")) return true;
  if (*text == "0" || EqualsIgnoringCase(*text, "false")) return false;
  return fallback;
}

// "B2" or "B2:D4"; nothing for anything else.
std::optional<ss::CellRect> RectAttribute(XmlPartScanner& part, const ElementBounds& element,
                                          std::string_view name) {
  const std::optional<std::string> text = Attribute(part, element, name);
  if (!text) return std::nullopt;
  std::string_view first;
  std::string_view last;
  // The corners are put in order, so "D4:B2" gives the same rectangle as "B2:D4": rows 2 to 4,
  // columns B to D. Either corner failing to parse gives nothing.
  SplitRange(*text, first, last);
  const std::optional<A1Cell> a = ParseA1Cell(first);
  const std::optional<A1Cell> b = ParseA1Cell(last);
  if (!a || !b) return std::nullopt;
  return ss::CellRect{std::min(a->row, b->row), std::min(a->column, b->column),
                      std::max(a->row, b->row), std::max(a->column, b->column)};
}

std::optional<A1Cell> CellAttribute(XmlPartScanner& part, const ElementBounds& element,
                                    std::string_view name) {
  const std::optional<std::string> text = Attribute(part, element, name);
  // Nothing both when the attribute is missing and when its text is not one A1 cell.
  return text ? ParseA1Cell(*text) : std::nullopt;
}

// A colour element (tabColor): rgb, theme or indexed, with its tint. Nothing when it names none.
std::optional<ss::SheetColour> ColourElement(XmlPartScanner& part, const ElementBounds& element) {
  ss::SheetColour colour;
  if (const std::optional<std::string> rgb = Attribute(part, element, "rgb")) {
    uint32_t value = 0;
    // The first colour attribute found decides: a present but malformed rgb gives nothing at once
    // and does not fall through to theme, indexed or auto. Base 16 takes either case of hex digit
    // and no "0x" prefix.
    const auto [end, error] = std::from_chars(rgb->data(), rgb->data() + rgb->size(), value, 16);
    if (error != std::errc() || end != rgb->data() + rgb->size() ||
        (rgb->size() != 6 && rgb->size() != 8))
      return std::nullopt;
    colour.kind = ss::SheetColour::Kind::kRgb;
    // Six digits carry no alpha and are made opaque: "FF0000" becomes 0xFFFF0000. Eight digits are
    // kept as written, alpha first.
    colour.value = rgb->size() == 6 ? 0xFF000000u | value : value;
  } else if (const auto theme = WholeAttribute(part, element, "theme", 255)) {
    colour.kind = ss::SheetColour::Kind::kTheme;
    colour.value = static_cast<uint32_t>(*theme);
  } else if (const auto indexed = WholeAttribute(part, element, "indexed", 255)) {
    colour.kind = ss::SheetColour::Kind::kIndexed;
    colour.value = static_cast<uint32_t>(*indexed);
  } else if (FlagAttribute(part, element, "auto", false)) {
    colour.kind = ss::SheetColour::Kind::kAutomatic;
  } else {
    return std::nullopt;
  }
  // A missing or unreadable tint is 0, the colour unchanged.
  colour.tint = NumberAttribute(part, element, "tint").value_or(0);
  return colour;
}

ss::SheetVisibility VisibilityOf(std::string_view state) {
  // Any other state, an empty one included, leaves the sheet visible.
  if (EqualsIgnoringCase(state, "hidden")) return ss::SheetVisibility::kHidden;
  if (EqualsIgnoringCase(state, "veryHidden")) return ss::SheetVisibility::kVeryHidden;
  return ss::SheetVisibility::kVisible;
}

// Whether a row's attribute bytes may hold a look: every attribute of one ("ht",
// "customHeight", "hidden", "outlineLevel", "collapsed") has an "h" or an "o", which the plain
// rows ("r", "spans", "x14ac:dyDescent") lack. Unsure (the bytes not at hand): yes.
bool MayHoldRowLook(std::string_view attributes) {
  // A false yes (an "h" or "o" inside some value) costs only the slower full reading of the row,
  // which gives the right result anyway; a false no cannot happen for the five attribute names
  // listed.
  return attributes.find_first_of("hHoO") != std::string_view::npos;
}

// The r of a row whose first attribute it is, written plainly (` r="12"`), read in place: the
// attribute the scanner's reading finds first, without its searches, which cost more than the
// rest of a plain row. Nothing when the tag does not start so plainly.
std::optional<int32_t> PlainRowNumber(std::string_view attributes) {
  // Traced on ` r="12" spans="1:3"`: one space is skipped, "r=" matches, the quote is `"`, the
  // digits give 12 and the byte after them is the same quote, so 12. A tag with no space before r,
  // or with r not first, gives nothing here.
  std::size_t i = 0;
  while (i < attributes.size() && IsScannerSpace(static_cast<uint8_t>(attributes[i]))) ++i;
  // At least one byte must follow the quote, so the digit loop has something to read.
  if (i == 0 || attributes.substr(i, 2) != "r=" || i + 3 >= attributes.size()) return std::nullopt;
  const char quote = attributes[i + 2];
  if (quote != '"' && quote != '\'') return std::nullopt;
  int64_t row = 0;
  std::size_t digits = i + 3;
  for (; digits < attributes.size() && attributes[digits] >= '0' && attributes[digits] <= '9';
       ++digits) {
    row = row * 10 + (attributes[digits] - '0');
    // The check runs after each digit, so a long run of digits stops as soon as it passes the
    // sheet's last row and never overflows.
    if (row > ss::kMaxRows) return std::nullopt;
  }
  // No digits, a missing closing quote or a mismatched one, or the row 0 each give nothing;
  // leading zeros are accepted ("012" is 12).
  if (digits == i + 3 || digits >= attributes.size() || attributes[digits] != quote || row < 1)
    return std::nullopt;
  return static_cast<int32_t>(row);
}

}  // namespace

// The reader keeps references to the file, the part and the sheet, so all three must outlive it;
// only the relationships path is its own copy.
SheetLayoutReader::SheetLayoutReader(const CXLSXFile5& file, XmlPartScanner& part,
                                     std::string relationshipsPath, ss::Worksheet& sheet)
    : file_(file), part_(part), relationshipsPath_(std::move(relationshipsPath)), sheet_(sheet) {}

// The relationships part sits in a "_rels" folder beside the sheet, named as the sheet with
// ".rels" added. A path without a separator gives empty, and hyperlinks that need a relationship
// are then left out.
std::string SheetLayoutReader::RelationshipsPathOf(const std::string& sheetPath) {
  const std::size_t slash = sheetPath.rfind(kPathSeparator);
  if (slash == std::string::npos) return {};
  return sheetPath.substr(0, slash) + "/_rels/" + FileNamePart(sheetPath) + ".rels";
}

bool SheetLayoutReader::IsWhole(const ElementBounds& element) {
  // attributeEnd is where the tag should close. BytesFrom may give fewer bytes near the part's
  // end, so a tag cut by the end of the bytes, or one that runs into anything but ">" or "/>", is
  // not whole.
  const std::string_view close = part_.BytesFrom(element.attributeEnd, 2);
  if (close.empty()) return false;
  return close[0] == '>' || (close.size() >= 2 && close[0] == '/' && close[1] == '>');
}

bool SheetLayoutReader::IsClosed(const ElementBounds& element) {
  const std::string_view end = part_.BytesFrom(element.contentEnd, 2);
  // Closed only when the element's content ends at a real "</"; an end found some other way fails
  // this.
  return end.size() >= 2 && end[0] == '<' && end[1] == '/';
}

void SheetLayoutReader::LeaveOut(const ElementBounds& element) {
  // From the "<" through the byte at attributeEnd, so the closing ">" is quoted too, capped at the
  // fixed limit: a 300-byte tag is quoted by its first 120 bytes.
  const uint64_t length =
      std::min<uint64_t>(element.attributeEnd - element.tagStart + 1, kMaxQuotedTag);
  SendFormattedText(file_.Communicator(), ENG_MSG_LOG, tessary_text::kLayoutPieceLeftOut,
                    {Utf8ToUtf16(part_.ReadText(element.tagStart, length))});
}

// Hands the element to `apply` when it is whole; a cut element, one `apply` finds wanting
// (false) and one the application refuses are left out.
template <typename Apply>
void SheetLayoutReader::Keep(const ElementBounds& element, Apply apply) {
  // `apply` never sees a cut element. Only spreadsheet errors count as a refusal; any other
  // exception leaves this method. Each failure logs the element once.
  bool kept = false;
  if (IsWhole(element)) {
    try {
      kept = apply();
    } catch (const ss::SpreadsheetError&) {
      kept = false;
    }
  }
  if (!kept) LeaveOut(element);
}

// ---- Before the cells ----------------------------------------------------------------------

void SheetLayoutReader::ReadHead() {
  // The head elements are searched only before sheetData, so names met in the cell data are not
  // taken for them; a part without sheetData is searched whole.
  uint64_t end = 0;
  if (!part_.FindTag(0, part_.Length(), "sheetData", end)) end = part_.Length();
  ReadSheetProperties(end);
  ReadSheetView(end);
  ReadSheetFormat(end);
  ReadColumns(end);
}

void SheetLayoutReader::ReadSheetProperties(uint64_t end) {
  ElementBounds properties;
  // Only the first sheetPr is read, and within it the first element of each child name.
  if (!part_.FindElement(0, end, "sheetPr", properties)) return;
  ss::SheetLayout& layout = sheet_.Layout();
  ElementBounds child;
  if (part_.FindElement(properties.contentStart, properties.contentEnd, "tabColor", child)) {
    Keep(child, [&] {
      const std::optional<ss::SheetColour> colour = ColourElement(part_, child);
      if (colour) layout.SetTabColour(*colour);
      return colour.has_value();
    });
  }
  if (part_.FindElement(properties.contentStart, properties.contentEnd, "outlinePr", child)) {
    Keep(child, [&] {
      layout.SetOutlineSummary(FlagAttribute(part_, child, "summaryBelow", true),
                               FlagAttribute(part_, child, "summaryRight", true));
      return true;
    });
  }
  if (part_.FindElement(properties.contentStart, properties.contentEnd, "pageSetUpPr", child)) {
    Keep(child, [&] {
      // The current setup is copied and written back so that fitToPage and the pageSetup values
      // read later in the tail end up in the same setup.
      ss::PageSetup setup = layout.Setup();
      setup.fitToPage = FlagAttribute(part_, child, "fitToPage", false);
      layout.SetSetup(setup);
      return true;
    });
  }
}

void SheetLayoutReader::ReadSheetView(uint64_t end) {
  ElementBounds element;
  // Only the first sheetView is read; later views are passed over without a log line.
  if (!part_.FindElement(0, end, "sheetView", element)) return;
  Keep(element, [&] {
    ss::SheetView view;
    view.showGridLines = FlagAttribute(part_, element, "showGridLines", true);
    view.rightToLeft = FlagAttribute(part_, element, "rightToLeft", false);
    if (const auto zoom = WholeAttribute(part_, element, "zoomScale", 1000)) {
      // 0 stands for the application's default.
      if (*zoom != 0) view.zoom = static_cast<int32_t>(*zoom);
    }
    if (const auto top = CellAttribute(part_, element, "topLeftCell")) {
      view.topRow = top->row;
      view.leftColumn = top->column;
    }
    std::string activePane = "topLeft";
    ElementBounds pane;
    // A pane whose tag is cut is ignored, while the rest of the view is still kept. A pane without
    // state is split; any state other than "split" is taken as frozen.
    if (part_.FindElement(element.contentStart, element.contentEnd, "pane", pane) &&
        IsWhole(pane)) {
      const std::string state = Attribute(part_, pane, "state").value_or("split");
      view.paneState = EqualsIgnoringCase(state, "split") ? ss::SheetView::PaneState::kSplit
                                                          : ss::SheetView::PaneState::kFrozen;
      view.xSplit = NumberAttribute(part_, pane, "xSplit").value_or(0);
      view.ySplit = NumberAttribute(part_, pane, "ySplit").value_or(0);
      if (const auto top = CellAttribute(part_, pane, "topLeftCell")) {
        view.paneTopRow = top->row;
        view.paneLeftColumn = top->column;
      }
      // A pane without activePane makes the top-left pane the active one, as with no pane at all.
      activePane = Attribute(part_, pane, "activePane").value_or("topLeft");
    }
    // The cursor is in the active pane's selection; a selection without a pane is the top-left
    // pane's.
    uint64_t from = element.contentStart;
    ElementBounds selection;
    while (part_.FindElement(from, element.contentEnd, "selection", selection)) {
      // Moving past each selection's content keeps the search going forward, so the loop ends.
      from = selection.contentEnd + 1;
      if (!IsWhole(selection)) continue;
      // Traced: a frozen pane with activePane "bottomRight" skips a selection with no pane (taken
      // as top-left) and takes one with pane "bottomRight" and activeCell "C5".
      if (!EqualsIgnoringCase(Attribute(part_, selection, "pane").value_or("topLeft"), activePane))
        continue;
      if (const auto cell = CellAttribute(part_, selection, "activeCell")) {
        view.activeRow = cell->row;
        view.activeColumn = cell->column;
      }
      // The first whole selection of the active pane ends the search, even when it has no readable
      // activeCell.
      break;
    }
    sheet_.Layout().SetView(view);
    return true;
  });
}

void SheetLayoutReader::ReadSheetFormat(uint64_t end) {
  ElementBounds element;
  if (!part_.FindElement(0, end, "sheetFormatPr", element)) return;
  Keep(element, [&] {
    ss::SheetLayout& layout = sheet_.Layout();
    // A missing or unreadable height or width leaves the layout's own default.
    if (const auto height = NumberAttribute(part_, element, "defaultRowHeight"))
      layout.SetDefaultRowHeight(*height);
    if (const auto width = NumberAttribute(part_, element, "defaultColWidth"))
      layout.SetDefaultColumnWidth(*width);
    return true;
  });
}

void SheetLayoutReader::ReadColumns(uint64_t end) {
  ElementBounds columns;
  if (!part_.FindElement(0, end, "cols", columns)) return;
  ForEachElement(
      part_, columns.contentStart, columns.contentEnd, "col", [&](const ElementBounds& col) {
        Keep(col, [&] {
          // Both bounds must be whole numbers within the sheet's columns; a missing or fractional
          // one leaves the whole col out with a log line, whatever else it holds.
          const auto first = WholeAttribute(part_, col, "min", ss::kMaxColumns);
          const auto last = WholeAttribute(part_, col, "max", ss::kMaxColumns);
          if (!first || !last) return false;
          ss::ColumnFormat format;
          format.first = static_cast<int32_t>(*first);
          format.last = static_cast<int32_t>(*last);
          // The width stays unset when missing or unreadable, rather than 0.
          format.width = NumberAttribute(part_, col, "width");
          format.customWidth = FlagAttribute(part_, col, "customWidth", false);
          format.hidden = FlagAttribute(part_, col, "hidden", false);
          // A level that is missing, fractional or above the outline limit reads as 0.
          format.outlineLevel = static_cast<uint8_t>(
              WholeAttribute(part_, col, "outlineLevel", ss::kMaxOutlineLevel).value_or(0));
          format.collapsed = FlagAttribute(part_, col, "collapsed", false);
          sheet_.Layout().SetColumns(format);
          return true;
        });
      });
}

// ---- Rows ------------------------------------------------------------------------------------

void SheetLayoutReader::ReadRows(uint64_t from, uint64_t to) {
  // The guard also keeps `to - 1` from wrapping round when `to` is 0.
  if (to <= from) return;
  ForEachElement(part_, from, to - 1, "row", [&](const ElementBounds& row) { ReadRow(row); });
}

// The caller hands in a row's attribute bytes already at hand; a plain row only moves the row
// count on, while anything else is read again from the part between `from` and `to`.
void SheetLayoutReader::ReadPlainRow(std::string_view attributes, uint64_t from, uint64_t to) {
  // Most rows: a plain number and no look.
  if (const std::optional<int32_t> plain = PlainRowNumber(attributes);
      plain && !MayHoldRowLook(attributes)) {
    lastRow_ = *plain;
    return;
  }
  ReadRows(from, to);
}

void SheetLayoutReader::ReadRow(const ElementBounds& element) {
  // The attribute text is read in place only when all of it is at hand; a shorter view near the
  // part's end falls back to the scanner's reading.
  const uint64_t length = element.attributeEnd - element.attributeStart;
  std::string_view attributes = part_.BytesFrom(element.attributeStart, length);
  if (attributes.size() >= length) {
    attributes = attributes.substr(0, length);
    if (const std::optional<int32_t> plain = PlainRowNumber(attributes);
        plain && !MayHoldRowLook(attributes)) {
      lastRow_ = *plain;
      return;
    }
  }
  // A row without r follows the one before it, as its cells do.
  const std::optional<int64_t> given = WholeAttribute(part_, element, "r", ss::kMaxRows);
  // Traced: a row r="5" then a row without r gives 6. r="0" passes the whole-number reading but
  // not the test for at least 1, so it also follows the row before.
  const int32_t row = given && *given >= 1 ? static_cast<int32_t>(*given) : lastRow_ + 1;
  // The count moves on before Keep, so a row left out still numbers the rows after it.
  lastRow_ = row;
  Keep(element, [&] {
    ss::RowFormat format;
    format.height = NumberAttribute(part_, element, "ht");
    format.customHeight = FlagAttribute(part_, element, "customHeight", false);
    format.hidden = FlagAttribute(part_, element, "hidden", false);
    format.outlineLevel = static_cast<uint8_t>(
        WholeAttribute(part_, element, "outlineLevel", ss::kMaxOutlineLevel).value_or(0));
    format.collapsed = FlagAttribute(part_, element, "collapsed", false);
    // A row with no look of its own sets nothing and is not counted, though it is kept and not
    // logged.
    if (format.IsDefault()) return true;
    sheet_.Layout().SetRow(row, format);
    ++rows_;
    return true;
  });
}

// ---- After the cells ---------------------------------------------------------------------------

uint64_t SheetLayoutReader::CellsEnd(uint64_t from) {
  uint64_t end = 0;
  // The end tag is searched from `from`, where the caller's reading of the part stands.
  if (part_.FindEndTag(from, part_.Length(), "sheetData", end)) return end;
  // A sheet without cells may write its sheetData empty ("<sheetData/>"): what follows it is
  // still there to read.
  ElementBounds data;
  // An empty sheetData is a whole tag with no content, attributeEnd and contentEnd at the same
  // place; the tail is then read from there.
  if (part_.FindElement(0, part_.Length(), "sheetData", data) &&
      data.attributeEnd == data.contentEnd && IsWhole(data))
    return data.contentEnd;
  // Neither form found: the rest of the part is taken for cells, and the tail readers, starting at
  // the part's end, find nothing.
  return part_.Length();
}

void SheetLayoutReader::ReadTail(uint64_t from) {
  const uint64_t dataEnd = CellsEnd(from);
  // Rows still ahead of the cells' end are read first; the tail elements are searched only after
  // sheetData, so nothing inside it can be taken for them.
  ReadRows(from, dataEnd);
  ReadAutoFilter(dataEnd, part_.Length());
  ReadMergedRanges(dataEnd, part_.Length());
  ReadHyperlinks(dataEnd, part_.Length());
  ReadPrinting(dataEnd, part_.Length());
}

// The filter's range only: its criteria are not carried, and the range alone shows the
// buttons.
void SheetLayoutReader::ReadAutoFilter(uint64_t from, uint64_t end) {
  ElementBounds element;
  if (!part_.FindElement(from, end, "autoFilter", element)) return;
  Keep(element, [&] {
    // A filter without a readable ref is left out and logged.
    const std::optional<ss::CellRect> range = RectAttribute(part_, element, "ref");
    if (range) sheet_.Layout().SetAutoFilter(*range);
    return range.has_value();
  });
}

void SheetLayoutReader::ReadPrinting(uint64_t from, uint64_t end) {
  ss::SheetLayout& layout = sheet_.Layout();
  ElementBounds element;
  if (part_.FindElement(from, end, "pageMargins", element)) {
    Keep(element, [&] {
      ss::PageMargins margins;
      // Each margin missing or unreadable keeps the value PageMargins starts with.
      for (const ss::MarginField& field : ss::kMarginFields) {
        double& value = margins.*field.value;
        value = NumberAttribute(part_, element, field.name).value_or(value);
      }
      layout.SetMargins(margins);
      return true;
    });
  }
  if (part_.FindElement(from, end, "pageSetup", element)) {
    Keep(element, [&] {
      // Starts from the setup that ReadSheetProperties may already have set, so fitToPage
      // survives. A value missing, negative, fractional or above INT32_MAX keeps the earlier one.
      ss::PageSetup setup = layout.Setup();
      const auto whole = [&](std::string_view name, int32_t& value) {
        value =
            static_cast<int32_t>(WholeAttribute(part_, element, name, INT32_MAX).value_or(value));
      };
      whole("paperSize", setup.paperSize);
      whole("scale", setup.scale);
      whole("fitToWidth", setup.fitToWidth);
      whole("fitToHeight", setup.fitToHeight);
      const std::string orientation = Attribute(part_, element, "orientation").value_or("");
      // Any other orientation, including empty, leaves the orientation unchanged.
      if (EqualsIgnoringCase(orientation, "landscape"))
        setup.orientation = ss::PageSetup::Orientation::kLandscape;
      if (EqualsIgnoringCase(orientation, "portrait"))
        setup.orientation = ss::PageSetup::Orientation::kPortrait;
      layout.SetSetup(setup);
      return true;
    });
  }
  if (part_.FindElement(from, end, "headerFooter", element)) {
    Keep(element, [&] {
      ss::HeaderFooter texts;
      texts.differentOddEven = FlagAttribute(part_, element, "differentOddEven", false);
      texts.differentFirst = FlagAttribute(part_, element, "differentFirst", false);
      // A text cut short would print as something the sheet never said: the texts are one
      // piece, kept whole or not at all.
      if (element.attributeEnd != element.contentEnd && !IsClosed(element)) return false;
      for (const ss::HeaderFooterField& field : ss::kHeaderFooterFields) {
        ElementBounds child;
        if (!part_.FindElement(element.contentStart, element.contentEnd, field.name, child))
          continue;
        const bool empty = child.attributeEnd == child.contentEnd;
        // A self-closing child needs only a whole tag; a child with content must also be closed.
        // One failing child drops all the texts and flags. A missing child is skipped and its text
        // stays empty.
        if (!IsWhole(child) || (!empty && !IsClosed(child))) return false;
        texts.*field.text = part_.ReadContent(child);
      }
      layout.SetHeaderFooter(std::move(texts));
      return true;
    });
  }
}

// Only the first container is read; each child is kept or left out on its own, so one bad
// mergeCell does not drop the others.
template <typename Apply>
void SheetLayoutReader::KeepEach(uint64_t from, uint64_t end, std::string_view container,
                                 std::string_view name, Apply apply) {
  ElementBounds outer;
  if (!part_.FindElement(from, end, container, outer)) return;
  ForEachElement(
      part_, outer.contentStart, outer.contentEnd, name,
      [&](const ElementBounds& element) { Keep(element, [&] { return apply(element); }); });
}

void SheetLayoutReader::ReadMergedRanges(uint64_t from, uint64_t end) {
  KeepEach(from, end, "mergeCells", "mergeCell", [&](const ElementBounds& element) {
    const std::optional<ss::CellRect> range = RectAttribute(part_, element, "ref");
    if (range) sheet_.Layout().Merge(*range);
    return range.has_value();
  });
}

void SheetLayoutReader::ReadHyperlinkTargets() {
  // Marked read before opening, so a relationships part that is missing or fails to open is tried
  // once, not for every hyperlink. The part is read only when a hyperlink has an r:id.
  targetsRead_ = true;
  XmlPartScanner rels(&file_.Communicator());
  if (relationshipsPath_.empty() || !rels.Open(relationshipsPath_)) return;
  ForEachElement(rels, 0, rels.Length(), "Relationship", [&](const ElementBounds& element) {
    const std::string_view close = rels.BytesFrom(element.attributeEnd, 1);
    // Looser than IsWhole: a "/" alone after the attributes is enough.
    if (close.empty() || (close[0] != '>' && close[0] != '/')) return;  // cut inside its tag
    const std::optional<std::string> id = Attribute(rels, element, "Id");
    const std::optional<std::string> target = Attribute(rels, element, "Target");
    if (id && target) hyperlinkTargets_.emplace(*id, *target);
  });
}

// A link to an address needs its relationship: without it the address is not guessed.
void SheetLayoutReader::ReadHyperlinks(uint64_t from, uint64_t end) {
  KeepEach(from, end, "hyperlinks", "hyperlink", [&](const ElementBounds& element) {
    const std::optional<ss::CellRect> range = RectAttribute(part_, element, "ref");
    if (!range) return false;
    ss::Hyperlink link;
    link.range = *range;
    // A link without r:id is kept with an empty address, for its location only; an r:id with no
    // matching Id leaves the link out.
    if (const auto id = Attribute(part_, element, "r:id")) {
      if (!targetsRead_) ReadHyperlinkTargets();
      const auto target = hyperlinkTargets_.find(*id);
      if (target == hyperlinkTargets_.end()) return false;
      link.address = target->second;
    }
    link.location = Attribute(part_, element, "location").value_or("");
    link.tooltip = Attribute(part_, element, "tooltip").value_or("");
    link.display = Attribute(part_, element, "display").value_or("");
    sheet_.Layout().AddHyperlink(std::move(link));
    return true;
  });
}

void SheetLayoutReader::LogCounts() const {
  const ss::SheetLayout& layout = sheet_.Layout();
  const uint64_t columns = layout.Columns().size();
  const uint64_t merged = layout.MergedRanges().size();
  const uint64_t links = layout.Hyperlinks().size();
  // Nothing is logged when all four counts are zero; rows_ counts only rows that set a look.
  if (columns + rows_ + merged + links == 0) return;
  SendFormattedText(file_.Communicator(), ENG_MSG_LOG, tessary_text::kLayoutCounts,
                    {columns, rows_, merged, links});
}

// ---- The workbook's sheets ---------------------------------------------------------------------

void ReadSheetStates(const CXLSXFile5& file, const std::string& workbookPath, PackageParts& parts) {
  // Reset first, so a workbook part that is missing or fails to open leaves both at the first tab.
  parts.activeTab = 0;
  parts.firstSheet = 0;
  XmlPartScanner part(&file.Communicator());
  if (workbookPath.empty() || !part.Open(workbookPath)) return;
  std::size_t index = 0;
  ForEachElement(part, 0, part.Length(), "sheet", [&](const ElementBounds& element) {
    // The n-th sheet element pairs with the n-th entry of the sheet list; elements beyond the list
    // are ignored, and a cut element still takes its place in the count.
    if (index >= parts.sheets.size()) return;
    const std::string_view close = part.BytesFrom(element.attributeEnd, 1);
    // A state cut off with its tag is not trusted: the sheet stays visible.
    if (!close.empty() && (close[0] == '>' || close[0] == '/'))
      parts.sheets[index].state = Attribute(part, element, "state").value_or("");
    ++index;
  });
  ElementBounds view;
  if (part.FindElement(0, part.Length(), "workbookView", view)) {
    // A negative, fractional or out-of-range value reads as 0.
    parts.activeTab = WholeAttribute(part, view, "activeTab", INT32_MAX).value_or(0);
    parts.firstSheet = WholeAttribute(part, view, "firstSheet", INT32_MAX).value_or(0);
  }
}

void ApplySheetStates(const CXLSXFile5& file, const PackageParts& parts, ss::Workbook& workbook) {
  ss::Worksheets& sheets = workbook.Worksheets();
  // Logs the error and lets the caller go on, so a sheet that refuses its state does not stop the
  // others or the activation.
  const auto refused = [&](const std::exception& error) {
    file.Communicator().SendLog(
        FormatExceptionText(file.Communicator(), &error, tessary_text::kGeneralError));
  };
  // Stops at the shorter of the two lists; Item counts from 1, hence i + 1.
  for (std::size_t i = 0; i < parts.sheets.size() && static_cast<int32_t>(i) < sheets.Count();
       ++i) {
    try {
      sheets.Item(static_cast<int32_t>(i) + 1).SetVisibility(VisibilityOf(parts.sheets[i].state));
    } catch (const ss::SpreadsheetError& error) {
      refused(error);
    }
  }
  const auto position = [&](int64_t tab) {
    // Traced: with 3 sheets, tab 2 gives position 3 and tab 5 gives position 1, the first sheet.
    return tab >= 0 && tab < sheets.Count() ? static_cast<int32_t>(tab) + 1 : 1;
  };
  try {
    sheets.Item(position(parts.activeTab)).Activate();
  } catch (const ss::SpreadsheetError& error) {
    refused(error);
  }
  workbook.SetFirstTab(position(parts.firstSheet));
}

}  // namespace kendor
