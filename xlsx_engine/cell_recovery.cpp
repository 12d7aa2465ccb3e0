// cell_recovery.cpp -- cells, values, formulas and number formats of one worksheet part.
#include "cell_recovery.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "cell_styles.h"
#include "kendor/a1_address.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "plain_cell.h"
#include "shared_strings.h"
#include "sheet_layout.h"
#include "structured_references.h"
#include "styles.h"
#include "text_ids.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;

constexpr uint64_t kCellsPerLogLine = 1000;
// Cells that the shared and array formulas of one worksheet part may fill together: as many as
// one write of the application may change. It keeps a damaged part full of sheet-sized formula
// ranges from running for hours.
constexpr uint64_t kMaxFormulaBlockCells = ss::kMaxRangeCells;

// What one c element holds, as text.
struct CellItems {
  std::string reference;
  std::string type;
  std::string style;
  std::string formula;
  std::string formulaKind;
  std::string formulaRange;
  std::string sharedIndex;  // si of a shared formula
  std::string value;
  bool hasValue = false;  // a v element is there, maybe empty
};

bool IsStringType(std::string_view type) {
  return EqualsIgnoringCase(type, "s") || EqualsIgnoringCase(type, "str") ||
         EqualsIgnoringCase(type, "inlineStr");
}

// The shared string a t="s" cell's value points at, or "Missing string".
std::string SharedString(const std::vector<std::string>& strings, std::string_view indexText) {
  int64_t index = -1;
  const auto [end, error] =
      std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
  if (error != std::errc() || end == indexText.data() || index < 0 ||
      static_cast<uint64_t>(index) >= strings.size()) {
    return "Missing string";
  }
  return strings[static_cast<std::size_t>(index)];
}

// The value the cell's text stands for, by the cell's type: a number, boolean, error value or
// string; nothing when the text is not what its type says, or the type is one we do not know.
std::optional<ss::Variant> TypedValue(std::string_view type, const std::string& text) {
  if (EqualsIgnoringCase(type, "b")) {
    if (text == "1" || EqualsIgnoringCase(text, "true")) return ss::Variant(true);
    if (text == "0" || EqualsIgnoringCase(text, "false")) return ss::Variant(false);
  } else if (EqualsIgnoringCase(type, "e")) {
    if (auto error = ss::ParseErrorText(text)) return ss::Variant(*error);
  } else if (IsStringType(type)) {
    return ss::Variant(text);
  } else if (type.empty() || EqualsIgnoringCase(type, "n")) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && std::isfinite(number)) {
      return ss::Variant(number);
    }
  }
  return std::nullopt;
}

// The result a formula cell shows until it is recalculated: its value as typed, a text where
// the type is unknown, the empty string where the file gives one, else nothing.
ss::Variant CachedResult(const CellItems& items) {
  if (!items.value.empty())
    return TypedValue(items.type, items.value).value_or(ss::Variant(items.value));
  if (items.hasValue && IsStringType(items.type)) return ss::Variant(std::string());
  return ss::Variant();
}

// Which attributes of an f element count: ref for shared and array formulas, si for shared
// ones.
bool FormulaHasRange(std::string_view kind) {
  return EqualsIgnoringCase(kind, "shared") || EqualsIgnoringCase(kind, "array");
}
bool FormulaHasSharedIndex(std::string_view kind) { return EqualsIgnoringCase(kind, "shared"); }

// An inline string counts only where the cell says it holds one and has no v.
bool TakesInlineString(const CellItems& items) {
  return !items.hasValue && EqualsIgnoringCase(items.type, "inlineStr");
}

// An empty v of a shared-string cell points at no string: the cell has no value.
void ResolveSharedString(const std::vector<std::string>& sharedStrings, CellItems& items) {
  if (EqualsIgnoringCase(items.type, "s") && !items.value.empty()) {
    items.value = SharedString(sharedStrings, items.value);
  }
}

// Everything but the reference, by the scanner's searches.
void ReadCellItems(XmlPartScanner& part, const ElementBounds& cell, CellItems& items) {
  items.type.clear();
  items.style.clear();
  items.formula.clear();
  items.formulaKind.clear();
  items.formulaRange.clear();
  items.sharedIndex.clear();
  items.value.clear();
  items.hasValue = false;
  part.ReadAttribute(cell, "t", items.type);
  part.ReadAttribute(cell, "s", items.style);
  ElementBounds child;
  if (part.FindElement(cell.contentStart, cell.contentEnd, "f", child)) {
    items.formula = part.ReadContent(child);
    part.ReadAttribute(child, "t", items.formulaKind);
    if (FormulaHasRange(items.formulaKind)) part.ReadAttribute(child, "ref", items.formulaRange);
    if (FormulaHasSharedIndex(items.formulaKind))
      part.ReadAttribute(child, "si", items.sharedIndex);
  }
  if (part.FindElement(cell.contentStart, cell.contentEnd, "v", child)) {
    items.value = part.ReadContent(child);
    items.hasValue = true;
  } else if (TakesInlineString(items) &&
             part.FindElement(cell.contentStart, cell.contentEnd, "is", child)) {
    items.value = ReadStringItem(part, child);
  }
}

// Copies into a kept string, reusing its buffer: most cells cost no allocation, and the texts
// cannot overlap the string, which spares assign's care for that.
void CopyText(std::string_view text, std::string& out) {
  out.resize(text.size());
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
}

// The same items from a cell read in one pass.
void TakePlainCell(const PlainCell& cell, CellItems& items) {
  CopyText(cell.reference, items.reference);
  CopyText(cell.type, items.type);
  CopyText(cell.style, items.style);
  CopyText(cell.formula, items.formula);
  CopyText(cell.formulaKind, items.formulaKind);
  CopyText(FormulaHasRange(cell.formulaKind) ? cell.formulaRange : "", items.formulaRange);
  CopyText(FormulaHasSharedIndex(cell.formulaKind) ? cell.sharedIndex : "", items.sharedIndex);
  items.hasValue = cell.hasValue;
  CopyText(TakesInlineString(items) ? cell.inlineString : cell.value, items.value);
}

void ReportFormatRefused(const CXLSXFile5& file, const std::string& code) {
  file.Communicator().SendBoxed(
      FormatText(LoadMessageText(file.Communicator(), tessary_text::kErrorSettingFormat),
                 {Utf8ToUtf16(code)}));
}

// The cell's format from its style: its look and number format. A look that was left out (or
// the default look) leaves the cell's look alone; a number format not found leaves its number
// format alone, and one the application refuses is reported, the look still taken.
void ApplyCellFormat(const CXLSXFile5& file, ss::Range& cell, const std::string& style) {
  if (style.empty()) return;
  const std::optional<std::string> code = NumberFormatForStyle(file, style);
  const ss::CellLook* look = LookForStyle(file, style);
  if (look != nullptr && code) {
    try {
      cell.SetFormat({*look, *code});
      return;
    } catch (const std::exception&) {
      ReportFormatRefused(file, *code);
    }
  }
  try {
    if (look != nullptr) {
      cell.SetLook(*look);
      return;
    }
    if (!code) return;
    // "General" on a cell that has no format changes nothing; skipping it saves the check.
    if (*code == "General" && cell.NumberFormat() == "General") return;
    cell.SetNumberFormat(*code);
  } catch (const std::exception&) {
    if (code) ReportFormatRefused(file, *code);
  }
}

// The cells of one shared formula: those whose f carries its si. The master holds the text;
// the ref attribute is only a bound, so a cell inside it that is not a member keeps what it has.
struct SharedGroup {
  struct Member {
    CellPosition position;
    CellItems items;
  };
  bool hasMaster = false;
  std::optional<ss::FormulaPattern> formula;  // the master's, when the application took it
  CellPosition master;
  std::vector<Member> members;
};

// Formulas entered once the part's cells are in, so that each member of a block keeps its own
// cached value under the formula and a master anywhere in the part is found: array formulas and
// the members of shared formulas.
struct PendingFormulas {
  struct Block {
    std::string range;
    std::string formula;
  };
  std::vector<Block> arrays;
  std::map<std::string, SharedGroup> shared;  // by si
  uint64_t arrayCells = 0;
  // The last plain formula entered in each column, parsed: formulas filled down a column are
  // entered from it without being parsed again.
  std::unordered_map<int32_t, ss::FormulaPattern> columnFormulas;
};

bool IsSharedFormula(const CellItems& items) {
  return EqualsIgnoringCase(items.formulaKind, "shared") && !items.sharedIndex.empty();
}

// A shared-formula cell that waits for its group: any but the first that brings the text.
bool IsSharedMember(const CellItems& items, const PendingFormulas& pending) {
  if (!IsSharedFormula(items)) return false;
  const auto group = pending.shared.find(items.sharedIndex);
  return items.formula.empty() || (group != pending.shared.end() && group->second.hasMaster);
}

// The value of a cell without a formula. (A string cell needs no text format to stay text: the
// value goes in typed, and the cell keeps the number format its style gives, as it looked.)
// A date cell (t="d") holds an ISO 8601 date: it
// becomes the date's serial number with a date format. A value its type does not fit stays the
// text it is.
void WriteCellValue(ss::Range& cell, const CellItems& items) {
  if (items.value.empty()) return;
  if (std::optional<ss::Variant> value = TypedValue(items.type, items.value)) {
    cell.WriteValue(*value);
    return;
  }
  if (EqualsIgnoringCase(items.type, "d")) {
    if (const auto date = cell.Parent().Parent().IsoDate(items.value)) {
      cell.WriteValue(ss::Variant(date->serial));
      cell.SetNumberFormat(date->numberFormat);
      return;
    }
  }
  cell.WriteValue(ss::Variant(items.value));
}

void WriteArrayFormula(const CXLSXFile5& file, const CellItems& items, const CoveredRanges& covered,
                       PendingFormulas& pending) {
  if (items.formulaRange.empty() || items.formula.empty()) return;
  const uint64_t cells = RangeCellCount(items.formulaRange);
  if (covered.CellCount() + pending.arrayCells + cells > kMaxFormulaBlockCells) {
    SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingArrayFormula);
    return;
  }
  pending.arrayCells += cells;
  pending.arrays.push_back({items.formulaRange, items.formula});
}

// A formula that is the last one of its column moved to this cell goes in from that one's
// parse; any other (and one the shortcut cannot take) is entered by SetFormula and becomes its
// column's pattern. Structured references are left to SetFormula, which translates them.
void WritePlainFormula(const CXLSXFile5& file, ss::Range& cell, const CellItems& items,
                       PendingFormulas& pending) {
  const auto pattern = pending.columnFormulas.find(cell.Column());
  if (pattern != pending.columnFormulas.end() && items.formula.find('[') == std::string::npos) {
    try {
      if (cell.WriteFormulaLike(pattern->second, items.formula, CachedResult(items))) return;
    } catch (const std::exception&) {
      // SetFormula meets the same refusal and reports it as a refused formula.
    }
  }
  if (auto entered = SetFormula(file, cell, items.formula, CachedResult(items)))
    pending.columnFormulas.insert_or_assign(cell.Column(), std::move(*entered));
}

void WriteFormula(const CXLSXFile5& file, ss::Range& cell, const CellPosition& position,
                  const CellItems& items, const CoveredRanges& covered, PendingFormulas& pending) {
  if (EqualsIgnoringCase(items.formulaKind, "array")) {
    // The cells of an array formula keep their results until the block is entered over them.
    if (const ss::Variant cached = CachedResult(items); !cached.IsEmpty()) cell.WriteValue(cached);
    WriteArrayFormula(file, items, covered, pending);
  } else if (IsSharedFormula(items)) {
    SharedGroup& group = pending.shared[items.sharedIndex];
    group.hasMaster = true;
    group.master = position;
    group.formula = SetFormula(file, cell, items.formula, CachedResult(items));
  } else {
    WritePlainFormula(file, cell, items, pending);
  }
}

// Writes one cell, or keeps a shared formula's member for later; throws when the application
// refuses something the cell cannot do without.
void WriteCell(const CXLSXFile5& file, ss::Worksheet& sheet, const CellItems& items,
               const std::optional<CellPosition>& parsed, const CoveredRanges& covered,
               PendingFormulas& pending) {
  if (!parsed) {
    throw ss::SpreadsheetError("the cell reference \"" + items.reference + "\" is not valid.");
  }
  const CellPosition& position = *parsed;
  if (IsSharedMember(items, pending)) {
    pending.shared[items.sharedIndex].members.push_back({position, items});
    return;
  }
  ss::Range cell =
      sheet.Cells(static_cast<int32_t>(position.row), static_cast<int32_t>(position.column));
  if (items.formula.empty()) {
    WriteCellValue(cell, items);
  } else {
    WriteFormula(file, cell, position, items, covered, pending);
  }
  ApplyCellFormat(file, cell, items.style);
}

ss::Range MemberCell(ss::Worksheet& sheet, const SharedGroup::Member& member) {
  return sheet.Cells(static_cast<int32_t>(member.position.row),
                     static_cast<int32_t>(member.position.column));
}

// A member under its group's formula, moved to the member's place, when it can take it; else
// with its own value only. Either way with its own cached value and number format.
void WriteMember(const CXLSXFile5& file, ss::Worksheet& sheet, const SharedGroup& group,
                 const SharedGroup::Member& member, bool asFormula) {
  if (asFormula) {
    try {
      ss::Range cell = MemberCell(sheet, member);
      cell.WriteFormula(*group.formula, CachedResult(member.items));
      ApplyCellFormat(file, cell, member.items.style);
      return;
    } catch (const std::exception&) {
      SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingSharedFormula);
    }
  }
  try {
    ss::Range cell = MemberCell(sheet, member);
    WriteCellValue(cell, member.items);
    ApplyCellFormat(file, cell, member.items.style);
  } catch (const std::exception&) {
    SendFormattedText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorAddingCell,
                      {Utf8ToUtf16(member.items.reference)});
  }
}

// The members of every shared formula, under as many formulas as the part's budget of filled
// cells allows (the array formulas' cells count against it too); the rest keep their values.
void WriteSharedMembers(const CXLSXFile5& file, ss::Worksheet& sheet, PendingFormulas& pending,
                        const CoveredRanges& covered) {
  uint64_t filled = covered.CellCount() + pending.arrayCells;
  for (const auto& [index, group] : pending.shared) {
    bool overBudget = false;
    for (const SharedGroup::Member& member : group.members) {
      const bool asFormula = group.formula.has_value() && filled < kMaxFormulaBlockCells;
      overBudget = overBudget || (group.formula.has_value() && !asFormula);
      if (asFormula) ++filled;
      WriteMember(file, sheet, group, member, asFormula);
    }
    if (overBudget) {
      SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingSharedFormula);
    }
  }
}

void WritePendingFormulas(const CXLSXFile5& file, ss::Worksheet& sheet, PendingFormulas& pending,
                          CoveredRanges& covered) {
  WriteSharedMembers(file, sheet, pending, covered);
  for (const PendingFormulas::Block& array : pending.arrays) {
    if (SetArrayFormula(file, sheet, array.range, array.formula)) {
      covered.Add(array.range, CoveredRanges::Kind::kArray);
    }
  }
}

// Where a c element without a reference lies: after the previous cell in its row, or at the
// start of the row element that opened since (its r, else the next row).
std::string InferredReference(XmlPartScanner& part, uint64_t previousEnd, const ElementBounds& cell,
                              CellPosition& previous) {
  CellPosition position{previous.row == 0 ? 1 : previous.row, previous.column + 1};
  ElementBounds row;
  uint64_t from = previousEnd;
  bool newRow = false;
  std::string rowText;
  while (cell.tagStart > from && part.FindElement(from, cell.tagStart - 1, "row", row)) {
    newRow = true;
    rowText.clear();
    part.ReadAttribute(row, "r", rowText);
    from = row.attributeStart;
  }
  if (newRow) {
    uint64_t number = 0;
    const auto [end, error] =
        std::from_chars(rowText.data(), rowText.data() + rowText.size(), number);
    const bool given =
        error == std::errc() && end != rowText.data() && number >= 1 && number <= ss::kMaxRows;
    position = {given ? static_cast<uint32_t>(number) : previous.row + 1, 1};
  }
  std::string letters;
  for (uint32_t column = position.column; column > 0; column = (column - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return letters + std::to_string(position.row);
}

// The formula as the application takes it: structured references turned into A1 references
// for the range's top-left cell. False (reported as a refused formula) when a table, column or
// part it names is not there; the cell then keeps its cached value, not the formula's text.
bool FormulaToEnter(const CXLSXFile5& file, const ss::Range& cell, const std::string& formula,
                    std::string& entered) {
  const CellPosition position{static_cast<uint32_t>(cell.Row()),
                              static_cast<uint32_t>(cell.Column())};
  switch (TranslateStructuredReferences(formula, file.Tables(), cell.Parent().Name(), position,
                                        entered)) {
    case StructuredReferenceResult::kNone:
      entered = formula;
      return true;
    case StructuredReferenceResult::kTranslated:
      return true;
    case StructuredReferenceResult::kUnresolved:
      break;
  }
  SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingFormula);
  SendText(file.Communicator(), ENG_MSG_LOG, tessary_text::kIgnoreTheError);
  return false;
}

}  // namespace

bool ParseCellReference(std::string_view reference, CellPosition& position) {
  const std::optional<A1Cell> cell = ParseA1Cell(reference);
  if (!cell) return false;
  position = {static_cast<uint32_t>(cell->row), static_cast<uint32_t>(cell->column)};
  return true;
}

void SplitRange(std::string_view range, std::string_view& first, std::string_view& last) {
  const std::size_t colon = range.find(':');
  if (colon == std::string_view::npos) {
    first = last = range;
  } else {
    first = range.substr(0, colon);
    last = range.substr(colon + 1);
  }
}

bool CoveredRanges::Add(std::string_view range, Kind kind) {
  std::string_view firstText;
  std::string_view lastText;
  SplitRange(range, firstText, lastText);
  Rect rect{{}, {}, kind};
  if (!ParseCellReference(firstText, rect.first) || !ParseCellReference(lastText, rect.last))
    return false;
  if (rect.first.row > rect.last.row) std::swap(rect.first.row, rect.last.row);
  if (rect.first.column > rect.last.column) std::swap(rect.first.column, rect.last.column);
  const auto index = static_cast<uint32_t>(rects_.size());
  rects_.push_back(rect);
  cellCount_ +=
      uint64_t{rect.last.row - rect.first.row + 1} * (rect.last.column - rect.first.column + 1);
  for (uint32_t bucket = rect.first.row / kRowsPerBucket; bucket <= rect.last.row / kRowsPerBucket;
       ++bucket) {
    buckets_[bucket].push_back(index);
  }
  return true;
}

void CoveredRanges::Clear() {
  rects_.clear();
  buckets_.clear();
  cellCount_ = 0;
}

uint64_t RangeCellCount(std::string_view range) {
  std::string_view firstText;
  std::string_view lastText;
  SplitRange(range, firstText, lastText);
  CellPosition first;
  CellPosition last;
  if (!ParseCellReference(firstText, first) || !ParseCellReference(lastText, last)) return 0;
  const uint64_t rows = first.row > last.row ? first.row - last.row + 1 : last.row - first.row + 1;
  const uint64_t columns =
      first.column > last.column ? first.column - last.column + 1 : last.column - first.column + 1;
  return rows * columns;
}

CoveredRanges::Kind CoveredRanges::Covering(const CellPosition& cell) const {
  const auto bucket = buckets_.find(cell.row / kRowsPerBucket);
  if (bucket == buckets_.end()) return Kind::kNone;
  for (const uint32_t index : bucket->second) {
    const Rect& rect = rects_[index];
    if (cell.row >= rect.first.row && cell.row <= rect.last.row &&
        cell.column >= rect.first.column && cell.column <= rect.last.column) {
      return rect.kind;
    }
  }
  return Kind::kNone;
}

bool IsCovered(std::string_view reference, const CoveredRanges& covered) {
  CellPosition position;
  return ParseCellReference(reference, position) &&
         covered.Covering(position) != CoveredRanges::Kind::kNone;
}

std::optional<ss::FormulaPattern> SetFormula(const CXLSXFile5& file, ss::Range& cell,
                                             const std::string& formula,
                                             const ss::Variant& cached) {
  const CCommunicator& communicator = file.Communicator();
  std::string entered;
  if (!FormulaToEnter(file, cell, formula, entered)) {
    if (!cached.IsEmpty()) cell.WriteValue(cached);
    return std::nullopt;
  }
  try {
    ss::FormulaPattern pattern(entered, cell.Row(), cell.Column());
    cell.WriteFormula(pattern, cached);
    return pattern;
  } catch (const std::exception&) {
    SendText(communicator, ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingFormula);
  }
  if (!file.Options().SetInvalidFormulaAsStr()) {
    SendText(communicator, ENG_MSG_LOG, tessary_text::kIgnoreTheError);
    if (!cached.IsEmpty()) cell.WriteValue(cached);  // the cell keeps what it showed
    return std::nullopt;
  }
  SendText(communicator, ENG_MSG_LOG, tessary_text::kTryFormulaAsString);
  try {
    cell.WriteValue(ss::Variant(
        Utf16ToUtf8(LoadPlatformDefaultText(communicator, tessary_text::kInvalidFormulaPrefix)) +
        "=" + formula));
  } catch (const std::exception&) {
    SendText(communicator, ENG_MSG_LOG_BOXED, tessary_text::kErrorFormulaAsString);
  }
  return std::nullopt;
}

bool SetArrayFormula(const CXLSXFile5& file, ss::Worksheet& sheet, std::string_view formulaRange,
                     const std::string& formula) {
  if (formula.empty()) return false;
  std::string_view first;
  std::string_view last;
  SplitRange(formulaRange, first, last);
  if (first.empty() || last.empty()) return false;
  try {
    ss::Range range = sheet.Range(first, last);
    std::string entered;
    if (!FormulaToEnter(file, range, formula, entered)) return false;
    range.SetFormulaArray("=" + entered);
    return true;
  } catch (const std::exception&) {
    SendText(file.Communicator(), ENG_MSG_LOG_BOXED, tessary_text::kErrorSettingArrayFormula);
    return false;
  }
}

namespace {

// Where the cells of a part are read from, and the reference of the last one that had one.
struct CellCursor {
  XmlPartScanner& part;
  CellReading reading;
  SheetLayoutReader* layout;  // null: the cells alone
  uint64_t position = 0;
  CellPosition previous;
};

// Bytes a plain cell is looked for in: a few cells' worth, so that a window's end costs a
// reading of the next window rather than a cell read by the searches.
constexpr std::size_t kPlainCellLookahead = 4096;
static_assert(XmlPartScanner::kWindowSize <= XmlPartScanner::kMaxTextBytes,
              "a text read in place must not be one the scanner would cut");

// The next cell when it is plain, read in one pass; false (nothing moved) otherwise, and when
// the host asked to stop.
bool ReadNextPlainCell(CellCursor& cursor, CellItems& items) {
  if (cursor.reading != CellReading::kPlainCellsInOnePass) return false;
  PlainCell cell;
  if (!ReadPlainCell(cursor.part.BytesFrom(cursor.position, kPlainCellLookahead), cell))
    return false;
  const uint64_t end = cursor.position + cell.contentEnd;
  if (!cursor.part.Consumed(end, cell.contentEnd)) return false;
  TakePlainCell(cell, items);
  // After the cell's texts are taken: the rows' reading may move the window they lie in.
  if (cell.rowTags > 0 && cursor.layout != nullptr) {
    const uint64_t gapEnd = cursor.position + cell.tagStart;
    if (cell.rowTags == 1) {
      cursor.layout->ReadPlainRow(cell.rowAttributes, cursor.position, gapEnd);
    } else {
      cursor.layout->ReadRows(cursor.position, gapEnd);
    }
  }
  cursor.position = end;
  return true;
}

// The next cell by the scanner's searches; false when there is none (or the host asked to
// stop).
bool SearchNextCell(CellCursor& cursor, CellItems& items) {
  ElementBounds element;
  XmlPartScanner& part = cursor.part;
  if (!part.FindElement(cursor.position, part.Length(), "c", element)) return false;
  const uint64_t previousEnd = cursor.position;
  cursor.position = element.contentEnd;
  if (cursor.layout != nullptr) cursor.layout->ReadRows(previousEnd, element.tagStart);
  if (!part.ReadAttribute(element, "r", items.reference)) {
    if (part.Stopped()) return false;
    // Writers may leave references out: the cell follows the one before it.
    items.reference = InferredReference(part, previousEnd, element, cursor.previous);
  }
  ReadCellItems(part, element, items);
  return true;
}

// The next cell's items, its reference parsed; false when no cell is left.
bool ReadNextCell(CellCursor& cursor, const std::vector<std::string>& sharedStrings,
                  CellItems& items, std::optional<CellPosition>& parsed) {
  if (!ReadNextPlainCell(cursor, items) && !SearchNextCell(cursor, items)) return false;
  parsed.reset();
  if (ParseCellReference(items.reference, cursor.previous)) parsed = cursor.previous;
  ResolveSharedString(sharedStrings, items);
  return true;
}

}  // namespace

uint64_t RecoverCells(const CXLSXFile5& file, XmlPartScanner& part,
                      const std::vector<std::string>& sharedStrings, ss::Worksheet& sheet,
                      CellReading reading, SheetLayoutReader* layout) {
  const CCommunicator& communicator = file.Communicator();
  CoveredRanges covered;
  PendingFormulas pending;
  uint64_t count = 0;
  uint64_t unknownStyles = 0;
  SendText(communicator, ENG_MSG_LOG, tessary_text::kRecoveringCells);
  if (layout != nullptr) layout->ReadHead();
  CellCursor cursor{part, reading, layout, 0, {}};
  CellItems items;
  std::optional<CellPosition> parsed;
  while (!communicator.QueryStop() && ReadNextCell(cursor, sharedStrings, items, parsed)) {
    if (IsUnknownStyle(file, items.style)) ++unknownStyles;
    try {
      WriteCell(file, sheet, items, parsed, covered, pending);
    } catch (const std::exception&) {
      SendFormattedText(communicator, ENG_MSG_LOG_BOXED, tessary_text::kErrorAddingCell,
                        {Utf8ToUtf16(items.reference)});
      continue;
    }
    if (++count % kCellsPerLogLine == 0) {
      SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kCellsAdded,
                        {static_cast<uint32_t>(kCellsPerLogLine)});
    }
  }
  WritePendingFormulas(file, sheet, pending, covered);
  if (layout != nullptr && !communicator.QueryStop()) {
    layout->ReadTail(cursor.position);
    layout->LogCounts();
  }
  if (count % kCellsPerLogLine != 0) {
    SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kCellsAdded,
                      {static_cast<uint32_t>(count % kCellsPerLogLine)});
  }
  SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kTotalCellsAdded, {count});
  if (unknownStyles > 0) {
    SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kStyleIndexesOutOfRange,
                      {Utf8ToUtf16(std::to_string(unknownStyles))});
  }
  return count;
}

uint64_t RecoverWorksheet(const CXLSXFile5& file, const std::string& path,
                          const std::vector<std::string>& sharedStrings, ss::Worksheet& sheet,
                          CellReading reading) {
  XmlPartScanner part(&file.Communicator());
  if (path.empty() || !part.Open(path)) return 0;
  SendFormattedText(file.Communicator(), ENG_MSG_LOG, tessary_text::kRecoveringWorksheet,
                    {Utf8ToUtf16(sheet.Name())});
  SheetLayoutReader layout(file, part, SheetLayoutReader::RelationshipsPathOf(path), sheet);
  return RecoverCells(file, part, sharedStrings, sheet, reading, &layout);
}

}  // namespace kendor
