// formula_source.cpp -- the cell readers' door to the formula decompiler.
#include "formula_source.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace kendor {
namespace {

// More CONTINUE records than this behind one formula are damage, not data.
constexpr int kMaxFormulaContinues = 8;

// Tabs out of range and sheets recorded with an empty name both count as missing.
std::optional<std::string> SheetNameAt(const WorkbookLinks& links, uint16_t tab) {
  if (tab >= links.sheetNames.size() || links.sheetNames[tab].empty()) return std::nullopt;
  return links.sheetNames[tab];
}

bool TryDecode(const std::vector<uint8_t>& bytes, const std::vector<std::size_t>& starts,
               int version, FormulaCell base, const FormulaContext& context, std::string& text,
               FormulaShape* shape = nullptr) {
  DecompiledFormula result = DecompileFormula(FormulaBytes{bytes, starts}, version, base, &context);
  if (!result.UsesExactly(bytes.size())) return false;
  text = std::move(result.text);
  if (shape != nullptr && result.movesByRows) {
    shape->bytes.assign(bytes.begin(), bytes.end());
    shape->relativeRows.assign(result.relativeRows.begin(), result.relativeRows.end());
  }
  return true;
}

// Letters (any script), digits, '_', '.', '\\' and '?', not starting with a digit or '.'.
bool IsCallableName(std::string_view name) {
  if (name.empty()) return false;
  // Each character goes through unsigned char because std::isalnum of a negative char is
  // undefined. Bytes of 0x80 and above are accepted as parts of non-ASCII letters.
  const auto allowed = [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c >= 0x80;
  };
  const auto first = static_cast<unsigned char>(name.front());
  // '?' may appear inside a name but may not start it.
  if (std::isdigit(first) || first == '.' || first == '?') return false;
  return std::all_of(name.begin(), name.end(),
                     [&](char c) { return allowed(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<SheetSpan> LinksFormulaContext::ExternSheet(uint16_t index) const {
  if (index >= links_.externSheets.size()) return std::nullopt;
  const XtiEntry& xti = links_.externSheets[index];
  if (xti.supbook >= links_.supbooks.size()) return std::nullopt;
  const Supbook& book = links_.supbooks[xti.supbook];
  // An add-in SUPBOOK has no sheets to name.
  if (book.kind == Supbook::Kind::kAddIn) return std::nullopt;
  const std::vector<std::string>& names =
      book.kind == Supbook::Kind::kSelf ? links_.sheetNames : book.sheetNames;
  if (xti.firstSheet >= names.size() || xti.lastSheet >= names.size()) return std::nullopt;
  SheetSpan span{names[xti.firstSheet], names[xti.lastSheet], ExternalBook(xti.supbook)};
  if (span.firstSheet.empty() || span.lastSheet.empty()) return std::nullopt;
  // A single sheet leaves lastSheet empty, so SheetPrefix writes one name.
  if (span.lastSheet == span.firstSheet) span.lastSheet.clear();
  return span;
}

std::optional<ResolvedName> LinksFormulaContext::ExternName(uint16_t externSheetIndex,
                                                            uint16_t number) const {
  if (externSheetIndex >= links_.externSheets.size()) return std::nullopt;
  const uint16_t index = links_.externSheets[externSheetIndex].supbook;
  if (index >= links_.supbooks.size()) return std::nullopt;
  const Supbook& book = links_.supbooks[index];
  // In the workbook's own SUPBOOK the number counts this workbook's NAME records.
  if (book.kind == Supbook::Kind::kSelf) return DefinedName(number);
  if (book.kind == Supbook::Kind::kProgram) return std::nullopt;
  // External names are numbered from 1, so number 1 reads externalNames[0].
  if (number == 0 || number > book.externalNames.size()) return std::nullopt;
  const std::string& name = book.externalNames[number - 1];
  // A DDE or OLE item ("SAGYO.IS,Son,1,0,2") is no name a formula can call: the output carries
  // no such links.
  if (!IsCallableName(name)) return std::nullopt;
  return ResolvedName{name, "", ExternalBook(index)};
}

std::string LinksFormulaContext::ExternalBook(std::size_t supbook) const {
  const uint16_t number = ExternalBookNumber(links_, supbook);
  return number == 0 ? std::string() : std::to_string(number);
}

std::optional<std::string> LinksFormulaContext::SheetAt(uint16_t tab) const {
  return SheetNameAt(links_, tab);
}

std::optional<SheetSpan> LinksFormulaContext::ExternSheetRecord(uint16_t number) const {
  if (number == 0 || number > links_.biff5ExternSheets.size()) return std::nullopt;
  const std::string& name = links_.biff5ExternSheets[number - 1];
  if (name.empty()) return std::nullopt;
  return SheetSpan{name, "", ""};
}

std::optional<ResolvedName> LinksFormulaContext::DefinedName(uint16_t number) const {
  if (number == 0 || number > links_.names.size()) return std::nullopt;
  const kendor::DefinedName& name = links_.names[number - 1];
  if (name.text.empty()) return std::nullopt;
  // Sheet 0 marks a workbook-level name. Otherwise the field is the tab number plus one, so sheet
  // 3 names tab 2. A sheet-level name whose sheet is missing gives nothing rather than losing its
  // scope.
  if (name.sheet == 0) return ResolvedName{name.text, "", ""};
  const auto sheet = SheetNameAt(links_, static_cast<uint16_t>(name.sheet - 1));
  if (!sheet) return std::nullopt;
  return ResolvedName{name.text, *sheet, ""};
}

std::string LinksFormulaContext::DecodeByteString(std::string_view bytes) const {
  return codePage_.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Expects relativeRows in ascending order, with each field's two bytes inside `bytes`. The spans
// between fields must match exactly, and each little-endian row must grow by `rows`: with rows 3,
// a stored 0x0004 must read 0x0007. The sum is taken in 32 bits, so a row pushed past 65535 (65534
// plus 5) can never match a 16-bit field.
bool FormulaShape::MovedDown(std::span<const uint8_t> moved, uint32_t rows) const {
  if (moved.size() != bytes.size() || bytes.empty()) return false;
  std::size_t from = 0;
  for (const std::size_t field : relativeRows) {
    if (!std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(field), moved.begin() + from))
      return false;
    const uint32_t row = bytes[field] | uint32_t{bytes[field + 1]} << 8;
    const uint32_t movedRow = moved[field] | uint32_t{moved[field + 1]} << 8;
    if (movedRow != row + rows) return false;
    from = field + 2;
  }
  return std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                    moved.begin() + from);
}

// The same bytes and CONTINUE offsets are decoded against a new base cell; no shape is taken.
std::optional<std::string> DecodeKeptFormula(const KeptFormula& kept, uint16_t baseRow,
                                             uint16_t baseColumn, const FormulaContext& context) {
  std::string text;
  if (!TryDecode(kept.bytes, kept.continueStarts, kept.version, FormulaCell{baseRow, baseColumn},
                 context, text))
    return std::nullopt;
  return text;
}

bool DecodeFormulaTokens(RecordCursor& cursor, int version, uint16_t baseRow, uint16_t baseColumn,
                         const FormulaContext& context, std::string& text, KeptFormula* kept,
                         FormulaShape* shape) {
  // Cleared first so that every failure, and every decode that needs CONTINUE records, leaves the
  // shape empty.
  if (shape != nullptr) shape->Clear();
  CFileEx& file = cursor.File();
  std::vector<uint8_t> bytes(cursor.Remaining());
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  std::vector<std::size_t> starts;
  const FormulaCell base{baseRow, baseColumn};
  auto keep = [&] {
    // keep moves `bytes` and `starts` away, so it must be the last use of both.
    cursor.SetRemaining(0);
    if (kept != nullptr) *kept = KeptFormula{std::move(bytes), std::move(starts), version};
    return true;
  };
  if (TryDecode(bytes, starts, version, base, context, text, shape)) return keep();
  // The tokens or their extra data may go on in CONTINUE records.
  for (int continues = 0; continues < kMaxFormulaContinues; ++continues) {
    // When the next record is no CONTINUE, the file returns to that record's header so the caller
    // meets the record again.
    const uint64_t header = file.GetPosition();
    uint32_t length = 0;
    if (!cursor.ReadContinueHeader(length)) {
      file.Seek(static_cast<int64_t>(header), CFile::begin);
      break;
    }
    // Each entry is where a CONTINUE's data begins in the joined bytes: a 20-byte body followed by
    // a 10-byte CONTINUE gives starts {20} and 30 bytes.
    starts.push_back(bytes.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + length);
    if (file.Read(bytes.data() + at, length) != length) return false;
  }
  // All CONTINUE records, up to eight, are joined before the single retry. With none joined, the
  // first failure stands, and the retry passes no shape.
  if (starts.empty() || !TryDecode(bytes, starts, version, base, context, text)) return false;
  return keep();
}

}  // namespace kendor
