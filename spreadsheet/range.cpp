// range.cpp -- reading and writing the cells of a range: values with text entry, formulas with
// shifted references, array formulas, number formats and copies.
#include <charconv>
#include <cmath>
#include <optional>

#include "cell_format_table.h"
#include "formula/formula.h"
#include "kendor/a1_address.h"
#include "kendor/spreadsheet/application.h"
#include "kendor/unicode.h"
#include "number_format.h"
#include "sheet_data.h"
#include "text_entry.h"
#include "utf8.h"

namespace kendor::spreadsheet {
namespace {

using detail::CellRecord;
using detail::SheetData;

// Positions are 1-based and inclusive, but an ArrayFormula stores 0-based ones, so Contains adds 1
// to them. For example, an array with firstRow 0 starts on row 1. Rows and Columns widen to int64
// before subtracting, so a full-width rect cannot overflow int32.
struct Rect {
  int32_t firstRow, firstColumn, lastRow, lastColumn;  // 1-based, inclusive
  int64_t Rows() const { return int64_t{lastRow} - firstRow + 1; }
  int64_t Columns() const { return int64_t{lastColumn} - firstColumn + 1; }
  bool Contains(const detail::ArrayFormula& array) const {
    return array.firstRow + 1 >= firstRow && array.lastRow + 1 <= lastRow &&
           array.firstColumn + 1 >= firstColumn && array.lastColumn + 1 <= lastColumn;
  }
};

// A single cell gives one address such as "B2"; anything larger gives "B2:D5".
std::string RectAddress(const Rect& rect) {
  std::string address = A1CellText(rect.firstRow, rect.firstColumn);
  if (rect.Rows() > 1 || rect.Columns() > 1) {
    address += ":" + A1CellText(rect.lastRow, rect.lastColumn);
  }
  return address;
}

template <typename Visit>
void ForEachPosition(const Rect& rect, Visit&& visit) {
  for (int32_t row = rect.firstRow; row <= rect.lastRow; ++row) {
    for (int32_t column = rect.firstColumn; column <= rect.lastColumn; ++column) {
      visit(row, column);
    }
  }
}

// The cell count is the product of two int64 values, so a full-sheet rect is counted exactly
// before it is compared with kMaxRangeCells. For example, 2 rows by 3 columns gives 6.
void CheckArea(const Rect& rect) {
  if (rect.Rows() * rect.Columns() > kMaxRangeCells) {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kLimit,
        "The range " + RectAddress(rect) + " has " + std::to_string(rect.Rows() * rect.Columns()) +
            " cells; one write may change at most " + std::to_string(kMaxRangeCells) + ".");
  }
}

// A missing cell (null) counts as not text-formatted. The cell's format id is first mapped to its
// number format id, and that id is then tested against the text code "@".
bool IsTextFormatted(const Workbook& workbook, const CellRecord* cell) {
  return cell != nullptr &&
         workbook.Formats().IsText(workbook.CellFormats().NumberFormatOf(cell->formatId));
}

// This is true only when the cell format's number format is id 0, the "General" code.
bool HasGeneralNumberFormat(const Workbook& workbook, const CellRecord& cell) {
  return workbook.CellFormats().NumberFormatOf(cell.formatId) == detail::FormatTable::kGeneralId;
}

// What a write over rect must know first: whether it would cut an array formula (refused), the
// arrays it covers whole (replaced), and whether any cell is formatted as text.
struct WritePlan {
  // An array's id is pushed once for each of its member cells in the rect, so ids repeat;
  // DissolveArrays skips the repeats through the array's live flag.
  std::vector<uint32_t> coveredArrays;
  // A cell with no record counts towards anyOtherCell, never towards anyTextCell.
  bool anyTextCell = false;
  bool anyOtherCell = false;
  // A one-cell write looks its cell up once. (Records never move, and an empty record reads
  // and saves as no cell at all.)
  CellRecord* singleCell = nullptr;
};

// Every check is made before any cell changes, so a refused write leaves the sheet as it was. The
// one exception is the single-cell case, whose record is created first; an empty record still
// reads and saves as no cell.
WritePlan PlanWrite(Worksheet& sheet, const Rect& rect) {
  CheckArea(rect);
  SheetData& data = sheet.Data();
  const Workbook& workbook = sheet.Parent();
  WritePlan plan;
  if (rect.Rows() == 1 && rect.Columns() == 1) {
    plan.singleCell = &data.FindOrAdd(rect.firstRow - 1, rect.firstColumn - 1);
  }
  ForEachPosition(rect, [&](int32_t row, int32_t column) {
    // For a one-cell write, the record found or added above is reused instead of being looked up
    // again.
    const CellRecord* cell = plan.singleCell ? plan.singleCell : data.Find(row - 1, column - 1);
    (IsTextFormatted(workbook, cell) ? plan.anyTextCell : plan.anyOtherCell) = true;
    // Only cells flagged as array members can make the write fail or add an array to dissolve.
    if (cell == nullptr || (cell->flags & CellRecord::kArrayMember) == 0) return;
    // The array is accepted only if it lies wholly inside the rect. If it reaches past any edge,
    // the write throws, naming the first member cell met in row-major order.
    if (!rect.Contains(data.Array(cell->formulaId))) {
      throw SpreadsheetError("Cannot change part of an array formula: " + A1CellText(row, column) +
                             " belongs to an array that reaches outside " + RectAddress(rect) +
                             ".");
    }
    plan.coveredArrays.push_back(cell->formulaId);
  });
  return plan;
}

// Visits every cell of a planned write, creating the missing ones.
template <typename Visit>
void ForEachPlannedCell(SheetData& data, const Rect& rect, const WritePlan& plan, Visit&& visit) {
  // A one-cell plan already holds its record, so the rect is not walked again.
  if (plan.singleCell != nullptr) {
    visit(rect.firstRow, rect.firstColumn, *plan.singleCell);
    return;
  }
  ForEachPosition(rect, [&](int32_t row, int32_t column) {
    visit(row, column, data.FindOrAdd(row - 1, column - 1));
  });
}

// Removes array formulas that the write replaces whole; their cells keep their values.
void DissolveArrays(SheetData& data, const std::vector<uint32_t>& arrayIds) {
  // Array coordinates are 0-based, which is why FindOrAdd takes row and column here without
  // subtracting 1. Clearing the member flag and formulaId leaves each cell's value in place.
  for (const uint32_t id : arrayIds) {
    detail::ArrayFormula& array = data.Array(id);
    // A repeated id, or an array already dissolved, is skipped here.
    if (!array.live) continue;
    array.live = false;
    for (int32_t row = array.firstRow; row <= array.lastRow; ++row) {
      for (int32_t column = array.firstColumn; column <= array.lastColumn; ++column) {
        CellRecord& cell = data.FindOrAdd(row, column);
        cell.flags &= static_cast<uint8_t>(~CellRecord::kArrayMember);
        cell.formulaId = 0;
      }
    }
    // The text is cleared after the loop, and the array's slot stays in place with live false.
    array.text.clear();
  }
}

// The checks run in this order: UTF-8 validity, then NUL characters, then the length. The length
// is counted in UTF-16 code units, so a character outside the BMP counts as 2.
void CheckText(std::string_view text) {
  if (!IsValidUtf8(text))
    throw SpreadsheetError(SpreadsheetError::Kind::kValue, "The text is not valid UTF-8.");
  if (text.find('\0') != std::string_view::npos) {
    throw SpreadsheetError(SpreadsheetError::Kind::kValue,
                           "The text contains a NUL character, which a cell cannot hold.");
  }
  if (Utf16Length(text) > kMaxTextLength) {
    throw SpreadsheetError(SpreadsheetError::Kind::kValue,
                           "The text is longer than the 32767 characters a cell can hold.");
  }
}

// Only numbers and text are checked; NaN and both infinities are refused.
void CheckValue(const Variant& value) {
  if (value.GetType() == Variant::Type::kNumber && !std::isfinite(value.Number())) {
    throw SpreadsheetError(SpreadsheetError::Kind::kValue,
                           "A cell cannot hold an infinite or undefined number.");
  }
  if (value.GetType() == Variant::Type::kText) CheckText(value.Text());
}

// The error offset is 0-based within the body, which has no '='. Adding 2 turns it into a 1-based
// position in the text as written with '='. For example, offset 0 in "SUM(" is reported as
// character 2 of "=SUM(".
formula::Formula ParseOrRefuse(std::string_view body) {
  formula::ParseResult result = formula::ParseFormula(body);
  if (!result.ok()) {
    throw SpreadsheetError(SpreadsheetError::Kind::kFormula,
                           "The formula \"=" + std::string(body) + "\" was refused at character " +
                               std::to_string(result.error.offset + 2) + ": " +
                               result.error.message);
  }
  return std::move(*result.formula);
}

// The formula is cleared first, so the new value stands as a plain value and not as a formula's
// cached result.
void StoreValue(SheetData& data, CellRecord& cell, const Variant& value) {
  data.ClearFormula(cell);
  data.SetValue(cell, value);
}

// to_chars gives the shortest text that reads back as the same double, and 32 characters are
// enough for it. If it fails, the result is empty.
std::string NumberText(double number) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// Only one leading '=' is removed, and text without one is returned unchanged.
std::string_view WithoutEquals(std::string_view formula) {
  return !formula.empty() && formula.front() == '=' ? formula.substr(1) : formula;
}

}  // namespace

// ---- FormulaPattern -------------------------------------------------------------------------

struct FormulaPattern::Parsed {
  // The parse is kept so that TextAt can shift it for any cell without parsing again.
  formula::Formula formula;
  // These are the 1-based row and column that TextAt measures its shifts from.
  int32_t row, column;    // the cell it was written for
  std::string canonical;  // its text there
};

// The text is checked and parsed once, here, so an invalid formula throws at construction. The
// parsed formula sits behind a shared_ptr to const, so copies of the pattern share one parse.
FormulaPattern::FormulaPattern(std::string_view text, int32_t row, int32_t column) {
  const std::string_view body = WithoutEquals(text);
  CheckText(body);
  formula::Formula parsed = ParseOrRefuse(body);
  std::string canonical = formula::FormulaText(parsed);
  parsed_ =
      std::make_shared<const Parsed>(Parsed{std::move(parsed), row, column, std::move(canonical)});
}

FormulaPattern::~FormulaPattern() = default;
FormulaPattern::FormulaPattern(const FormulaPattern&) = default;
FormulaPattern& FormulaPattern::operator=(const FormulaPattern&) = default;

// The origin cell gets the canonical text without a shift. Any other cell gets the formula moved
// by its offset: a pattern made for row 2, column 3 and asked for row 5, column 3 is shifted 3
// rows and 0 columns.
std::string FormulaPattern::TextAt(int32_t row, int32_t column) const {
  if (row == parsed_->row && column == parsed_->column) return parsed_->canonical;
  return formula::ShiftFormula(parsed_->formula, row - parsed_->row, column - parsed_->column);
}

// ---- Range ----------------------------------------------------------------------------------

Range::Range(Worksheet* sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
             int32_t lastColumn)
    : sheet_(sheet),
      firstRow_(firstRow),
      firstColumn_(firstColumn),
      lastRow_(lastRow),
      lastColumn_(lastColumn) {}

// Both factors widen to int64, so a whole worksheet's count does not overflow.
int64_t Range::CellCount() const {
  return (int64_t{lastRow_} - firstRow_ + 1) * (int64_t{lastColumn_} - firstColumn_ + 1);
}

std::string Range::Address() const {
  return RectAddress({firstRow_, firstColumn_, lastRow_, lastColumn_});
}

namespace {

// This refuses any range that is not one cell. It converts the 1-based position to SheetData's
// 0-based one and returns null when the cell has no record.
const CellRecord* SingleCell(const Range& range, std::string_view member) {
  if (range.CellCount() != 1) {
    throw SpreadsheetError("Range." + std::string(member) + " is read from one cell; " +
                           range.Address() + " has " + std::to_string(range.CellCount()) + ".");
  }
  return range.Parent().Data().Find(range.Row() - 1, range.Column() - 1);
}

}  // namespace

// A cell with no record reads as an empty Variant.
Variant Range::Value() const {
  const CellRecord* cell = SingleCell(*this, "Value");
  return cell == nullptr ? Variant() : sheet_->Data().ValueOf(*cell);
}

Variant Range::Value2() const { return Value(); }

void Range::SetValue2(const Variant& value) { SetValue(value); }

// Every check and conversion that can throw runs before DissolveArrays: the value check, the plan,
// entry conversion, pattern parsing and interning. A failure therefore changes no cell.
void Range::SetValue(const Variant& value) {
  CheckValue(value);
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  Workbook& workbook = sheet_->Parent();
  SheetData& data = sheet_->Data();
  const WritePlan plan = PlanWrite(*sheet_, rect);

  detail::TextEntry entry;
  std::optional<FormulaPattern> entered;
  if (value.GetType() == Variant::Type::kText) {
    // Entered text goes through the application's entry rules, which take the workbook's date
    // system into account.
    entry = detail::ConvertEnteredText(value.Text(), workbook.Date1904());
    // A formula entered as a value: parse it only when some cell is not formatted as text, where
    // it stays the text it is.
    if (entry.formula && plan.anyOtherCell)
      entered.emplace(*entry.formula, firstRow_, firstColumn_);
  } else {
    // Values other than text are stored as given, with no entry conversion and no number format.
    entry.value = value;
  }
  // 0 is kGeneralId, and here it means the entry brought no number format.
  const uint32_t entryFormat =
      entry.numberFormat.empty() ? 0 : workbook.Formats().Intern(entry.numberFormat);

  DissolveArrays(data, plan.coveredArrays);
  ForEachPlannedCell(data, rect, plan, [&](int32_t row, int32_t column, CellRecord& cell) {
    // Text-formatted cells keep the caller's original value, not the converted entry. The per-cell
    // test is skipped when the plan found no text cells.
    if (plan.anyTextCell && IsTextFormatted(workbook, &cell)) {
      StoreValue(data, cell, value);
    } else if (entered) {
      // Each cell gets the entered formula shifted by its offset from the top-left cell.
      data.SetFormula(cell, entered->TextAt(row, column));
    } else {
      StoreValue(data, cell, entry.value);
      // Only cells whose number format is still General take the entered format, so a format a
      // cell already had is kept.
      if (entryFormat != 0 && HasGeneralNumberFormat(workbook, cell)) {
        cell.formatId = workbook.CellFormats().WithNumberFormat(cell.formatId, entryFormat);
      }
    }
  });
  workbook.MarkChanged();
}

// Unlike SetValue, the value is stored as it is: there is no entry conversion, no formula
// detection and no special case for text-formatted cells.
void Range::WriteValue(const Variant& value) {
  CheckValue(value);
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  SheetData& data = sheet_->Data();
  const WritePlan plan = PlanWrite(*sheet_, rect);
  DissolveArrays(data, plan.coveredArrays);
  ForEachPlannedCell(data, rect, plan,
                     [&](int32_t, int32_t, CellRecord& cell) { StoreValue(data, cell, value); });
  sheet_->Parent().MarkChanged();
}

// The pattern is made for the top-left cell, so every other cell gets a relatively shifted copy.
void Range::WriteFormula(std::string_view formula, const Variant& cached) {
  WriteFormula(FormulaPattern(formula, firstRow_, firstColumn_), cached);
}

void Range::WriteFormula(const FormulaPattern& pattern, const Variant& cached) {
  WriteFormulaTexts(cached,
                    [&](int32_t row, int32_t column) { return pattern.TextAt(row, column); });
}

// This lets a caller skip parsing when a one-cell formula equals the pattern's text at that cell.
// A false return leaves the cell untouched for the caller to write some other way.
bool Range::WriteFormulaLike(const FormulaPattern& pattern, std::string_view formula,
                             const Variant& cached) {
  if (CellCount() != 1) return false;
  std::string text = pattern.TextAt(firstRow_, firstColumn_);
  // The pattern's texts are canonical, so a formula that equals one reads the same once parsed;
  // one too long for the parser is left to it, to be refused.
  if (text != WithoutEquals(formula) || text.size() > formula::kMaxFormulaLength) return false;
  // Moving the text is sound because a one-cell write calls the visitor exactly once.
  WriteFormulaTexts(cached, [&](int32_t, int32_t) { return std::move(text); });
  return true;
}

// For each cell, the cached value is stored before the formula is set. StoreValue clears any
// formula, so the reverse order would lose the formula.
template <typename TextAt>
void Range::WriteFormulaTexts(const Variant& cached, TextAt&& textAt) {
  CheckValue(cached);
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  SheetData& data = sheet_->Data();
  const WritePlan plan = PlanWrite(*sheet_, rect);
  DissolveArrays(data, plan.coveredArrays);
  ForEachPlannedCell(data, rect, plan, [&](int32_t row, int32_t column, CellRecord& cell) {
    StoreValue(data, cell, cached);
    data.SetFormula(cell, textAt(row, column));
  });
  sheet_->Parent().MarkChanged();
}

// An array member shows its array's text, and a plain formula shows its own text, each with '='
// added. Other cells show their value as text, and an empty or missing cell gives "".
std::string Range::Formula() const {
  const CellRecord* cell = SingleCell(*this, "Formula");
  if (cell == nullptr) return std::string();
  const SheetData& data = sheet_->Data();
  if ((cell->flags & CellRecord::kArrayMember) != 0) return "=" + data.Array(cell->formulaId).text;
  if (data.HasFormula(*cell)) return "=" + std::string(data.FormulaOf(*cell));
  switch (cell->kind) {
    case detail::CellKind::kNumber:
      return NumberText(cell->number);
    case detail::CellKind::kText:
      return std::string(data.TextOf(*cell));
    case detail::CellKind::kBoolean:
      return cell->boolean ? "TRUE" : "FALSE";
    case detail::CellKind::kError:
      return std::string(ErrorText(cell->error));
    case detail::CellKind::kEmpty:
      break;
  }
  return std::string();
}

// Array members count as having a formula as well.
bool Range::HasFormula() const {
  const CellRecord* cell = SingleCell(*this, "HasFormula");
  return cell != nullptr && (cell->flags & (CellRecord::kHasFormula | CellRecord::kArrayMember));
}

bool Range::HasArray() const {
  const CellRecord* cell = SingleCell(*this, "HasArray");
  return cell != nullptr && (cell->flags & CellRecord::kArrayMember) != 0;
}

// Text without a leading '=' is treated as an entered value and goes through SetValue's entry
// rules.
void Range::SetFormula(std::string_view text) {
  if (text.empty() || text.front() != '=') {
    SetValue(Variant(text));
    return;
  }
  CheckText(text);
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  Workbook& workbook = sheet_->Parent();
  SheetData& data = sheet_->Data();
  const WritePlan plan = PlanWrite(*sheet_, rect);
  std::optional<FormulaPattern> entered;
  // The formula is parsed only if some cell is not text-formatted. When every cell is
  // text-formatted, each one takes the first branch below, so entered is never read.
  if (plan.anyOtherCell) entered.emplace(text, firstRow_, firstColumn_);

  DissolveArrays(data, plan.coveredArrays);
  ForEachPlannedCell(data, rect, plan, [&](int32_t row, int32_t column, CellRecord& cell) {
    if (plan.anyTextCell && IsTextFormatted(workbook, &cell)) {
      StoreValue(data, cell, Variant(text));
    } else {
      // The value the cell had stays as the formula's cached result.
      data.SetFormula(cell, entered->TextAt(row, column));
    }
  });
  workbook.MarkChanged();
}

// Unlike SetFormula, text without '=' is refused here rather than stored as a value.
void Range::SetFormulaArray(std::string_view text) {
  if (text.empty() || text.front() != '=') {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kFormula,
        "An array formula must begin with \"=\"; got \"" + std::string(text) + "\".");
  }
  CheckText(text);
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  SheetData& data = sheet_->Data();
  const WritePlan plan = PlanWrite(*sheet_, rect);
  const formula::Formula parsed = ParseOrRefuse(text.substr(1));

  DissolveArrays(data, plan.coveredArrays);
  // The array is stored with 0-based bounds and live set to true, holding the canonical text of
  // the parse.
  const uint32_t arrayId = data.AddArray({firstRow_ - 1, firstColumn_ - 1, lastRow_ - 1,
                                          lastColumn_ - 1, formula::FormulaText(parsed), true});
  // Every cell in the rect joins the array. Any plain formula is cleared, and the cell's value
  // stays as its cached result.
  ForEachPosition(rect, [&](int32_t row, int32_t column) {
    CellRecord& cell = data.FindOrAdd(row - 1, column - 1);
    data.ClearFormula(cell);
    cell.flags |= CellRecord::kArrayMember;
    cell.formulaId = arrayId;
  });
  sheet_->Parent().MarkChanged();
}

// A cell with no record reports the number format of the default cell format.
std::string Range::NumberFormat() const {
  const CellRecord* cell = SingleCell(*this, "NumberFormat");
  const Workbook& workbook = sheet_->Parent();
  const uint32_t id = cell == nullptr ? detail::CellFormatTable::kDefaultId : cell->formatId;
  return workbook.Formats().Code(workbook.CellFormats().NumberFormatOf(id));
}

// InternChecked validates the code and throws before any cell changes. Each cell keeps its look
// and takes the new number format.
void Range::SetNumberFormat(std::string_view code) {
  Workbook& workbook = sheet_->Parent();
  const uint32_t numberFormat = workbook.Formats().InternChecked(code);
  SetFormatIds(
      [&](uint32_t old) { return workbook.CellFormats().WithNumberFormat(old, numberFormat); });
}

// The result pairs the look with the number format's code, not its id, so it can be interned again
// in another workbook.
CellFormat Range::Format() const {
  const CellRecord* cell = SingleCell(*this, "Format");
  const Workbook& workbook = sheet_->Parent();
  const uint32_t id = cell == nullptr ? detail::CellFormatTable::kDefaultId : cell->formatId;
  const detail::CellFormatTable::Pair pair = workbook.CellFormats().PairOf(id);
  return {workbook.CellFormats().Look(pair.lookId), workbook.Formats().Code(pair.numberFormatId)};
}

// Every cell gets the same id, which replaces both the look and the number format.
void Range::SetFormat(const CellFormat& format) {
  Workbook& workbook = sheet_->Parent();
  const uint32_t numberFormat = workbook.Formats().InternChecked(format.numberFormat);
  const uint32_t id = workbook.CellFormats().Intern(format.look, numberFormat);
  SetFormatIds([&](uint32_t) { return id; });
}

// The look is replaced and each cell's number format is kept.
void Range::SetLook(const CellLook& look) {
  Workbook& workbook = sheet_->Parent();
  SetFormatIds([&](uint32_t old) { return workbook.CellFormats().WithLook(old, look); });
}

// A record is created for every cell, blank ones included, so the format sticks to empty cells.
template <typename NewId>
void Range::SetFormatIds(NewId&& newId) {
  const Rect rect{firstRow_, firstColumn_, lastRow_, lastColumn_};
  CheckArea(rect);
  SheetData& data = sheet_->Data();
  // Cells of a range mostly share one format: each distinct old id is looked up once in a row.
  uint32_t lastOld = UINT32_MAX;
  uint32_t lastNew = 0;
  ForEachPosition(rect, [&](int32_t row, int32_t column) {
    CellRecord& cell = data.FindOrAdd(row - 1, column - 1);
    if (cell.formatId != lastOld) {
      lastOld = cell.formatId;
      lastNew = newId(lastOld);
    }
    cell.formatId = lastNew;
  });
  sheet_->Parent().MarkChanged();
}

// The source is read whole before the destination is written, so overlapping ranges copy
// correctly, and the copy may go to another worksheet or workbook.
void Range::Copy(const Range& destination) const {
  const Rect source{firstRow_, firstColumn_, lastRow_, lastColumn_};
  CheckArea(source);
  // A destination that is a whole multiple of the source is filled with copies; any other
  // destination receives one copy at its top-left cell.
  Rect paste{destination.Row(), destination.Column(), 0, 0};
  const int64_t destinationRows = destination.LastRow() - destination.Row() + 1;
  const int64_t destinationColumns = destination.LastColumn() - destination.Column() + 1;
  // Take a 2-by-3 source. A 4-by-6 destination tiles and is filled completely, while a 3-by-3 one
  // does not (3 % 2 is 1) and takes one 2-by-3 copy at its top-left cell. A 1-by-1 source always
  // tiles.
  const bool tiles =
      destinationRows % source.Rows() == 0 && destinationColumns % source.Columns() == 0;
  const int64_t lastRow = paste.firstRow - 1 + (tiles ? destinationRows : source.Rows());
  const int64_t lastColumn =
      paste.firstColumn - 1 + (tiles ? destinationColumns : source.Columns());
  // The end of the paste is computed in int64 and checked against the sheet's size before any cell
  // is read or written.
  if (lastRow > kMaxRows || lastColumn > kMaxColumns) {
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit,
                           "Copying " + Address() + " to " + destination.Address() +
                               " would reach past the end of the worksheet.");
  }
  paste.lastRow = static_cast<int32_t>(lastRow);
  paste.lastColumn = static_cast<int32_t>(lastColumn);

  // Take the source first: it may overlap the destination.
  struct SourceCell {
    Variant value;
    // The format is kept as its look and code rather than an id, because ids belong to the source
    // workbook's tables.
    std::optional<CellFormat> format;  // none for the default format
    // The stored formula text is parsed again here so that it can be shifted to each destination
    // cell.
    std::optional<formula::Formula> parsed;
  };
  const SheetData& sourceData = sheet_->Data();
  std::vector<SourceCell> cells;
  cells.reserve(static_cast<std::size_t>(source.Rows() * source.Columns()));
  ForEachPosition(source, [&](int32_t row, int32_t column) {
    SourceCell copy;
    if (const CellRecord* cell = sourceData.Find(row - 1, column - 1)) {
      // An array member anywhere in the source makes the copy throw while the source is still
      // being read, before the destination changes.
      if ((cell->flags & CellRecord::kArrayMember) != 0) {
        throw SpreadsheetError("Cannot copy " + A1CellText(row, column) +
                               ": copying array formulas is not available.");
      }
      copy.value = sourceData.ValueOf(*cell);
      if (cell->formatId != detail::CellFormatTable::kDefaultId) {
        // A temporary one-cell Range reads the cell's look and number format code.
        copy.format = Range(sheet_, row, column, row, column).Format();
      }
      if (sourceData.HasFormula(*cell)) copy.parsed = ParseOrRefuse(sourceData.FormulaOf(*cell));
    }
    cells.push_back(std::move(copy));
  });

  Worksheet& target = destination.Parent();
  Workbook& targetBook = target.Parent();
  SheetData& targetData = target.Data();
  const WritePlan plan = PlanWrite(target, paste);
  DissolveArrays(targetData, plan.coveredArrays);
  const auto sourceColumns = static_cast<int32_t>(source.Columns());
  const auto sourceRows = static_cast<int32_t>(source.Rows());
  ForEachPosition(paste, [&](int32_t row, int32_t column) {
    // The modulo maps each paste cell to its source cell. In a tiled paste, the third destination
    // row of a 2-row source reads source row offset 0.
    const int32_t rowOffset = (row - paste.firstRow) % sourceRows;
    const int32_t columnOffset = (column - paste.firstColumn) % sourceColumns;
    const SourceCell& copy =
        cells[static_cast<std::size_t>(rowOffset * sourceColumns + columnOffset)];
    const bool blank = copy.value.IsEmpty() && !copy.format && !copy.parsed;
    // A blank source cell that lands on a position with no record is skipped, so no empty record
    // is created. A target cell that already exists is cleared instead.
    if (blank && targetData.Find(row - 1, column - 1) == nullptr) return;
    CellRecord& cell = targetData.FindOrAdd(row - 1, column - 1);
    StoreValue(targetData, cell, copy.value);
    // The look and code are interned into the target workbook's tables, so the copied id is valid
    // there. A cell copied without a format is reset to the default.
    cell.formatId =
        copy.format ? targetBook.CellFormats().Intern(
                          copy.format->look, targetBook.Formats().Intern(copy.format->numberFormat))
                    : detail::CellFormatTable::kDefaultId;
    if (copy.parsed) {
      // The shift is the distance from the source cell to this target cell. With a source of A1:B2
      // pasted at D5, target row 6 has row offset 1, which is source row 2, so the row delta is 4.
      const int32_t rowDelta = row - (source.firstRow + rowOffset);
      const int32_t columnDelta = column - (source.firstColumn + columnOffset);
      targetData.SetFormula(cell, formula::ShiftFormula(*copy.parsed, rowDelta, columnDelta));
    }
  });
  // Only the destination workbook is marked as changed, since the source was only read.
  targetBook.MarkChanged();
}

}  // namespace kendor::spreadsheet
