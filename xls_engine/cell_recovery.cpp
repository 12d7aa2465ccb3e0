// cell_recovery.cpp -- readers of the cell records.
#include "cell_recovery.h"

#include <cstring>

#include "formula_source.h"
#include "kendor/cell_errors.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "text_ids.h"

namespace kendor {

namespace ss = spreadsheet;

namespace {

constexpr uint16_t kStringRecord = 0x0207;
constexpr uint16_t kArrayRecord = 0x0221;
constexpr uint16_t kTableRecord = 0x0236;
constexpr uint16_t kSharedFormulaRecord = 0x04BC;
constexpr uint16_t kOldSharedFormulaRecord = 0x00BC;

struct CellPosition {
  uint16_t row = 0;
  uint16_t column = 0;
  uint16_t xf = 0;  // the cell format
};

// Every BIFF version has 256 columns: a cell record naming a column beyond them is other bytes
// that happen to look like one (a drawing's data, a stray piece of another stream).
constexpr uint16_t kColumnsPerSheet = 256;

// Row, column and the XF index: the head of every cell record.
bool ReadCellHead(RecordCursor& cursor, CellPosition& position) {
  return cursor.ReadU16(position.row) && cursor.ReadU16(position.column) &&
         position.column < kColumnsPerSheet && cursor.ReadU16(position.xf);
}

// Gives a written number or formula cell the number format of its cell format. Text cells keep
// the text format their write gave them, so "@" is never given here.
void FormatNumberCell(ScanContext& context, uint16_t row, uint16_t column, uint16_t xf) {
  const std::string& code = context.cellFormats.CodeOfXf(xf);
  if (!code.empty() && code != "@") context.output.SetNumberFormat(row, column, code);
}

bool WriteNumber(ScanContext& context, const CellPosition& position, double number) {
  if (!context.output.SetCell(position.row, position.column, CellValue(number))) return false;
  FormatNumberCell(context, position.row, position.column, position.xf);
  return true;
}

int64_t Position(RecordCursor& cursor) { return static_cast<int64_t>(cursor.File().GetPosition()); }
void SeekTo(RecordCursor& cursor, int64_t position) { cursor.File().Seek(position, CFile::begin); }

bool WriteValue(ScanContext& context, const CellPosition& position, const CellValue& value) {
  return context.output.SetCell(position.row, position.column, value);
}

// Reads the header of the record at the position; false when fewer than 4 bytes remain.
bool ReadHeader(CFileEx& file, uint16_t& type, uint16_t& length) {
  uint8_t header[4];
  if (file.Read(header, 4) != 4) return false;
  type = static_cast<uint16_t>(header[0] | header[1] << 8);
  length = static_cast<uint16_t>(header[2] | header[3] << 8);
  return true;
}

// The text of the STRING record that follows a formula whose result is a string, past the
// SHRFMLA, ARRAY or TABLE record that may stand between them. Nothing when it is not there.
std::optional<std::string> FollowingString(RecordCursor& cursor, int version) {
  CFileEx& file = cursor.File();
  uint16_t type = 0, length = 0;
  for (int records = 0; records < 2; ++records) {
    if (!ReadHeader(file, type, length)) return std::nullopt;
    if (type != kSharedFormulaRecord && type != kOldSharedFormulaRecord && type != kArrayRecord &&
        type != kTableRecord)
      break;
    file.Seek(length, CFile::current);
  }
  if (type != kStringRecord) return std::nullopt;
  const int64_t body = Position(cursor);
  std::string text;
  for (int form = 0; form < 2; ++form) {
    SeekTo(cursor, body);
    cursor.SetRemaining(length);
    const bool unicode = (form == 0) == (version >= 80);
    const bool read = unicode ? cursor.ReadUnicodeString(2, text) : cursor.ReadByteString(2, text);
    if (read && cursor.Remaining() == 0) return text;
  }
  return std::nullopt;
}

// The result a FORMULA record cached: a number, or a marked string, boolean, error or empty text.
CellValue CachedResult(const uint8_t (&result)[8], RecordCursor& cursor, int version) {
  if (result[6] != 0xFF || result[7] != 0xFF) {
    double number = 0;
    std::memcpy(&number, result, 8);
    return CellValue(number);
  }
  switch (result[0]) {
    case 0:
      if (auto text = FollowingString(cursor, version)) return CellValue(std::move(*text));
      return CellValue();
    case 1:
      return result[2] <= 1 ? CellValue(result[2] == 1) : CellValue();
    case 2:
      if (auto error = ErrorOfCode(result[2])) return CellValue(*error);
      return CellValue();
    case 3:
      return CellValue(std::string());
    default:
      return CellValue();
  }
}

void WriteFormulaCell(ScanContext& context, const CellPosition& position, const std::string& text,
                      const CellValue& cached, const FormulaShape* shape, bool& written) {
  written = context.output.SetFormulaCell(position.row, position.column, text, cached, shape);
  if (written) return;
  const CCommunicator& host = context.communicator;
  SendText(host, ENG_MSG_LOG_BOXED, ombrel_text::kErrorSettingFormula);
  if (!context.options.SetInvalidFormulaAsStr()) {
    SendText(host, ENG_MSG_LOG, ombrel_text::kIgnoreTheError);
    return;
  }
  const std::string asText =
      Utf16ToUtf8(LoadMessageText(context.communicator, ombrel_text::kInvalidFormulaPrefix)) + text;
  SendText(host, ENG_MSG_LOG, ombrel_text::kTryFormulaAsString);
  if (!context.output.SetCell(position.row, position.column, CellValue(asText)))
    SendText(host, ENG_MSG_LOG_BOXED, ombrel_text::kErrorFormulaAsString);
}

// A cell formula whose bytes are the formula of the cell above it in its column (or one further
// up) moved down, entered from the output's kept formula without decoding the bytes. False, with
// the record to be read the long way, when it is not such a formula or the write was refused.
bool WriteMovedFormula(ScanContext& context, RecordCursor& cursor, const CellPosition& position,
                       const uint8_t (&result)[8], int64_t tokens, uint32_t tokenLength) {
  SeekTo(cursor, tokens);
  cursor.SetRemaining(tokenLength);
  std::vector<uint8_t>& bytes = context.formulaBytes;
  bytes.resize(tokenLength);
  if (!cursor.ReadBytes(tokenLength, bytes.data()) ||
      !context.output.IsColumnFormulaMovedDown(position.row, position.column, bytes))
    return false;
  if (!context.output.SetMovedFormulaCell(position.row, position.column,
                                          CachedResult(result, cursor, kBiff8)))
    return false;
  FormatNumberCell(context, position.row, position.column, position.xf);
  return true;
}

struct RangeHead {
  uint16_t firstRow = 0, lastRow = 0;
  uint8_t firstColumn = 0, lastColumn = 0;
};

bool ReadRangeHead(RecordCursor& cursor, RangeHead& range) {
  return cursor.ReadU16(range.firstRow) && cursor.ReadU16(range.lastRow) &&
         cursor.ReadU8(range.firstColumn) && cursor.ReadU8(range.lastColumn) && cursor.SkipBytes(2);
}

// The row and column span of a MULRK or MULBLANK record: row and first column lead, the last
// column ends the record, and between them stand `cellSize` bytes per column. On success the
// cursor stands after the row and first column, with the rest of the body remaining.
struct MultipleCellsHead {
  uint16_t row = 0;
  uint16_t firstColumn = 0;
  uint16_t lastColumn = 0;
};

bool ReadMultipleCellsHead(RecordCursor& cursor, uint16_t length, uint32_t cellSize,
                           MultipleCellsHead& head) {
  if (length < 6) return false;
  cursor.SetRemaining(length);
  if (!cursor.ReadU16(head.row) || !cursor.ReadU16(head.firstColumn)) return false;
  const int64_t afterHead = Position(cursor);
  SeekTo(cursor, afterHead + length - 6);
  cursor.SetRemaining(2);
  if (!cursor.ReadU16(head.lastColumn)) return false;
  if (head.lastColumn < head.firstColumn || head.lastColumn >= kColumnsPerSheet ||
      length != (head.lastColumn - head.firstColumn + 1u) * cellSize + 6u)
    return false;
  SeekTo(cursor, afterHead);
  cursor.SetRemaining(length - 4u);
  return true;
}

// The BIFF versions a BIFF5-8 formula is decoded under, first that of the workbook's globals
// when known: the bytes of one version may also decode, into something else, under another.
constexpr int kBiff3First[] = {30, 40, 50, 70, 80};
constexpr int kBiff4First[] = {40, 30, 50, 70, 80};
constexpr int kBiff5First[] = {50, 70, 80, 40, 30};
const int* VersionsOf(const ScanContext& context) {
  return context.globalsVersion == 50 ? kBiff5First : kBiffVersions;
}

// The head of ARRAY and SHRFMLA, then their tokens: from BIFF5 on, ARRAY has four option bytes
// before its tokens. The formula text is the range's first cell's; a shared formula's tokens
// are kept to be decoded again for each member.
std::optional<std::string> ReadRangeFormula(ScanContext& context, RecordCursor& cursor,
                                            uint16_t length, bool array, RangeHead& range,
                                            KeptFormula* kept) {
  if (length <= 8) return std::nullopt;
  cursor.SetRemaining(length);
  if (!ReadRangeHead(cursor, range) || range.lastRow < range.firstRow ||
      range.lastColumn < range.firstColumn)
    return std::nullopt;
  const int64_t body = Position(cursor);
  const uint16_t baseRow = array ? 0 : range.firstRow;
  const uint16_t baseColumn = array ? 0 : range.firstColumn;
  const int* versions = VersionsOf(context);
  for (int k = 0; k < 5; ++k) {
    const int version = versions[k];
    const uint32_t options = array && version >= 50 ? 4 : 0;
    if (length < options + 8) continue;
    SeekTo(cursor, body + options);
    cursor.SetRemaining(length - options - 8);
    std::string text;
    if (DecodeFormulaTokens(cursor, version, baseRow, baseColumn, context.formulaContext, text,
                            kept) &&
        cursor.Remaining() == 0)
      return text;
  }
  return std::nullopt;
}

// What a FORMULA record holds when its tokens are only a tExp or a tTbl: the cell belongs to the
// shared or array formula (tExp), or to the data table (tTbl), whose first cell it names.
struct RangeReference {
  bool table = false;
  CellAddress first;
};

// BIFF8: the count 5, the token, row and column in two bytes each; BIFF2-7: the count 4 and a
// one-byte column.
std::optional<RangeReference> ReadRangeReference(RecordCursor& cursor, uint32_t size) {
  if (size != 7 && size != 6) return std::nullopt;
  uint16_t count = 0, row = 0, column = 0;
  uint8_t token = 0, narrowColumn = 0;
  if (!cursor.ReadU16(count) || count != size - 2 || !cursor.ReadU8(token) ||
      (token != 0x01 && token != 0x02) || !cursor.ReadU16(row))
    return std::nullopt;
  if (size == 7 ? !cursor.ReadU16(column) : !cursor.ReadU8(narrowColumn)) return std::nullopt;
  if (size == 6) column = narrowColumn;
  return RangeReference{token == 0x02, {row, column}};
}

// Enters a shared formula on one member, its references moved to that cell. A member whose
// formula does not decode or is refused keeps its cached result.
void EnterSharedMember(ScanContext& context, const SharedFormula& shared, CellAddress cell) {
  if (auto text = DecodeKeptFormula(shared.tokens, cell.row, cell.column, context.formulaContext))
    context.output.SetMemberFormula(cell.row, cell.column, *text);
}

// A member of a shared or array formula, or a data-table cell: the cell takes its own cached
// result; a shared formula already read is entered on it, else the member waits for its
// definition. Array formulas cover their members when the sheet ends.
bool WriteRangeMember(ScanContext& context, const CellPosition& position,
                      const RangeReference& reference, const CellValue& cached) {
  if (!context.output.SetCachedResult(position.row, position.column, cached)) return false;
  FormatNumberCell(context, position.row, position.column, position.xf);
  if (reference.table) return true;
  SharedFormulas& shared = context.sharedFormulas;
  shared.Follow(context.output.SheetSerial());
  const CellAddress cell{position.row, position.column};
  shared.NoteMember(reference.first);
  if (const SharedFormula* formula = shared.Find(reference.first, cell))
    EnterSharedMember(context, *formula, cell);
  else
    shared.AddWaiting(reference.first, cell);
  return true;
}

}  // namespace

std::optional<ss::CellError> ErrorOfCode(uint8_t code) {
  const std::optional<std::size_t> index = ErrorIndexOfCode(code);
  if (!index) return std::nullopt;
  return static_cast<ss::CellError>(*index);
}

double RkToDouble(uint32_t rk) {
  double value = 0;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, 8);
  }
  return (rk & 0x01) ? value / 100 : value;
}

bool ReadIeeeNumber(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length != 14) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  double number = 0;
  if (!ReadCellHead(cursor, position) || !cursor.ReadDouble(number)) return false;
  return WriteNumber(context, position, number);
}

bool ReadRk(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length != 10) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  uint32_t rk = 0;
  if (!ReadCellHead(cursor, position) || !cursor.ReadU32(rk)) return false;
  return WriteNumber(context, position, RkToDouble(rk));
}

bool ReadMulRk(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  MultipleCellsHead head;
  if (!ReadMultipleCellsHead(cursor, length, 6, head)) return false;
  bool allWritten = true;
  for (uint32_t column = head.firstColumn; column <= head.lastColumn; ++column) {
    uint8_t cell[6];
    if (!cursor.ReadBytes(6, cell)) return false;
    const uint32_t rk = static_cast<uint32_t>(cell[2]) | static_cast<uint32_t>(cell[3]) << 8 |
                        static_cast<uint32_t>(cell[4]) << 16 | static_cast<uint32_t>(cell[5]) << 24;
    const CellPosition position{head.row, static_cast<uint16_t>(column),
                                static_cast<uint16_t>(cell[0] | cell[1] << 8)};
    allWritten &= WriteNumber(context, position, RkToDouble(rk));
  }
  return allWritten;
}

bool ReadLabel(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length <= 8) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  if (!ReadCellHead(cursor, position)) return false;
  const int64_t body = Position(cursor);
  std::string text;
  cursor.SetRemaining(length - 6u);
  if (!cursor.ReadByteString(2, text) || cursor.Remaining() != 0) {
    SeekTo(cursor, body);
    cursor.SetRemaining(length - 6u);
    if (!cursor.ReadUnicodeString(2, text) || cursor.Remaining() != 0) return false;
  }
  return WriteValue(context, position, CellValue(std::move(text)));
}

bool ReadLabelSst(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length != 10) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  uint32_t index = 0;
  if (!ReadCellHead(cursor, position) || !cursor.ReadU32(index)) return false;
  const auto& strings = context.output.SharedStrings();
  if (index < strings.size()) return WriteValue(context, position, CellValue(strings[index]));
  return WriteValue(context, position,
                    CellValue(Utf16ToUtf8(
                        LoadPlatformDefaultText(context.communicator, ombrel_text::kMissingString))));
}

bool ReadRString(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length < 10) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  if (!ReadCellHead(cursor, position)) return false;
  const int64_t body = Position(cursor);
  std::string text;
  cursor.SetRemaining(length - 6u);
  bool read = cursor.ReadByteString(2, text);
  uint8_t runs8 = 0;
  if (read && cursor.ReadU8(runs8)) {
    const uint32_t runBytes = 2u * runs8;
    read = cursor.Remaining() == runBytes;
  } else {
    read = false;
  }
  if (!read) {
    SeekTo(cursor, body);
    cursor.SetRemaining(length - 6u);
    uint16_t runs16 = 0;
    if (!cursor.ReadUnicodeString(2, text) || !cursor.ReadU16(runs16) ||
        cursor.Remaining() != 4u * runs16)
      return false;
  }
  return WriteValue(context, position, CellValue(std::move(text)));
}

bool ReadBoolErr(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  // Some writers add a zero byte to the 8-byte body; anything else is not a BOOLERR.
  if (length != 8 && length != 9) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  uint8_t value = 0, kind = 0, padding = 0;
  if (!ReadCellHead(cursor, position) || !cursor.ReadU8(value) || !cursor.ReadU8(kind))
    return false;
  if (length == 9 && (!cursor.ReadU8(padding) || padding != 0)) return false;
  if (kind == 0 && value <= 1) return WriteValue(context, position, CellValue(value == 1));
  if (kind == 1)
    if (auto error = ErrorOfCode(value)) return WriteValue(context, position, CellValue(*error));
  return false;
}

bool ReadBlank(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  if (length != 6) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  if (!cursor.ReadU16(position.row) || !cursor.ReadU16(position.column)) return false;
  return !context.options.BlankCell() || WriteValue(context, position, CellValue());
}

bool ReadMulBlank(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  MultipleCellsHead head;
  if (!ReadMultipleCellsHead(cursor, length, 2, head)) return false;
  if (!context.options.BlankCell()) return true;
  bool allWritten = true;
  for (uint32_t column = head.firstColumn; column <= head.lastColumn; ++column)
    allWritten &= context.output.SetCell(head.row, column, CellValue());
  return allWritten;
}

bool ReadFormula(ScanContext& context, RecordCursor& cursor, uint16_t type, uint16_t length) {
  const uint32_t chain = type == 0x0006 ? 4 : 0;
  if (length <= 16 + chain) return false;
  cursor.SetRemaining(length);
  CellPosition position;
  uint8_t result[8];
  if (!ReadCellHead(cursor, position) || !cursor.ReadBytes(8, result) ||
      !cursor.SkipBytes(2 + chain))
    return false;
  const int64_t tokens = Position(cursor);
  const uint32_t tokenLength = length - 16 - chain;
  cursor.SetRemaining(tokenLength);
  if (auto reference = ReadRangeReference(cursor, tokenLength)) {
    const int version = context.globalsVersion != 0 ? context.globalsVersion : 80;
    return WriteRangeMember(context, position, *reference, CachedResult(result, cursor, version));
  }
  // The record type names its layout: BIFF3 and BIFF4 formulas are tried under their own
  // version first, where the BIFF8 reading of their bytes may also decode into nonsense.
  const int* order = type == 0x0206   ? kBiff3First
                     : type == 0x0406 ? kBiff4First
                                      : VersionsOf(context);
  // Only a formula decoded under the first version tried is recognised by its bytes later:
  // bytes that decode under it are never tried under another.
  const bool shapes = order[0] == kBiff8;
  if (shapes && WriteMovedFormula(context, cursor, position, result, tokens, tokenLength))
    return true;
  for (int k = 0; k < 5; ++k) {
    const int version = order[k];
    SeekTo(cursor, tokens);
    cursor.SetRemaining(tokenLength);
    std::string text;
    FormulaShape* shape = shapes && k == 0 ? &context.formulaShape : nullptr;
    if (!DecodeFormulaTokens(cursor, version, 0, 0, context.formulaContext, text, nullptr, shape) ||
        cursor.Remaining() != 0)
      continue;
    const CellValue cached = CachedResult(result, cursor, version);
    bool written = false;
    WriteFormulaCell(context, position, text, cached, shape, written);
    if (written) FormatNumberCell(context, position.row, position.column, position.xf);
    return written;
  }
  return false;
}

bool ReadArrayFormula(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  RangeHead range;
  const auto text = ReadRangeFormula(context, cursor, length, true, range, nullptr);
  if (!text) return false;
  context.output.AddArrayFormula(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn,
                                 *text);
  return true;
}

bool ReadSharedFormula(ScanContext& context, RecordCursor& cursor, uint16_t length) {
  RangeHead range;
  KeptFormula tokens;
  if (!ReadRangeFormula(context, cursor, length, false, range, &tokens)) return false;
  context.output.LogRangeFormula(range.firstRow, range.firstColumn, range.lastRow,
                                 range.lastColumn);
  SharedFormulas& shared = context.sharedFormulas;
  shared.Follow(context.output.SheetSerial());
  const CellAddress anchor = shared.Define(
      {range.firstRow, range.lastRow, range.firstColumn, range.lastColumn, std::move(tokens)});
  for (const CellAddress cell : shared.TakeWaiting(anchor))
    if (const SharedFormula* formula = shared.Find(anchor, cell))
      EnterSharedMember(context, *formula, cell);
  return true;
}

}  // namespace kendor
