// formula_decompiler.cpp -- BIFF token streams to formula text.
#include "formula_decompiler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "formula/function_table.h"
#include "formula_byte_cursor.h"
#include "formula_expression.h"
#include "formula_text.h"
#include "kendor/a1_address.h"
#include "kendor/cell_errors.h"

namespace kendor {

std::optional<SheetSpan> FormulaContext::ExternSheet(uint16_t) const { return std::nullopt; }
std::optional<ResolvedName> FormulaContext::ExternName(uint16_t, uint16_t) const {
  return std::nullopt;
}
std::optional<std::string> FormulaContext::SheetAt(uint16_t) const { return std::nullopt; }
std::optional<SheetSpan> FormulaContext::ExternSheetRecord(uint16_t) const { return std::nullopt; }
std::optional<ResolvedName> FormulaContext::ExternNameOfRecord(uint16_t, uint16_t) const {
  return std::nullopt;
}
std::optional<ResolvedName> FormulaContext::DefinedName(uint16_t) const { return std::nullopt; }
std::string FormulaContext::DecodeByteString(std::string_view bytes) const {
  return xls_formula::Windows1252ToUtf8(bytes);
}

namespace {

using formula::BuiltinFunction;
using formula::FunctionInfo;
using formula::kAddInFunction;
using xls_formula::Binding;
using xls_formula::ExpressionStack;
using xls_formula::FormulaByteCursor;

// The sheet index BIFF5 3-D references carry for a sheet that was deleted.
constexpr uint16_t kDeletedSheet = 0xFFFF;

enum class Layout : uint8_t { kBiff8, kBiff5, kBiff3 };

Layout LayoutOf(int versionCode) {
  if (versionCode >= kBiff8) return Layout::kBiff8;
  if (versionCode >= kBiff5) return Layout::kBiff5;
  return Layout::kBiff3;
}

struct BinaryOperator {
  std::string_view text;
  Binding binding;
};

// Tokens 0x03 to 0x11.
constexpr BinaryOperator kBinaryOperators[] = {
    {"+", Binding::kAddition},       {"-", Binding::kAddition},    {"*", Binding::kMultiplication},
    {"/", Binding::kMultiplication}, {"^", Binding::kPower},       {"&", Binding::kConcatenation},
    {"<", Binding::kComparison},     {"<=", Binding::kComparison}, {"=", Binding::kComparison},
    {">=", Binding::kComparison},    {">", Binding::kComparison},  {"<>", Binding::kComparison},
    {" ", Binding::kIntersection},   {",", Binding::kUnion},       {":", Binding::kRange},
};

// One corner of a reference as stored, before relative parts are resolved.
struct CellField {
  uint16_t row = 0;
  uint8_t column = 0;
  bool rowRelative = false;
  bool columnRelative = false;
};

class FormulaDecompiler {
 public:
  FormulaDecompiler(const FormulaBytes& bytes, int versionCode, FormulaCell baseCell,
                    const FormulaContext& context)
      : bytes_(bytes),
        versionCode_(versionCode),
        layout_(LayoutOf(versionCode)),
        baseCell_(baseCell),
        context_(context),
        tokens_(bytes.data, bytes.continueStarts, 0, 0),
        extra_(bytes.data, bytes.continueStarts, 0, 0) {}

  DecompiledFormula Run() {
    DecompiledFormula result;
    FormulaByteCursor header(bytes_.data, bytes_.continueStarts, 0, bytes_.data.size());
    const std::size_t tokenCount = header.ReadU16();
    if (!header.ok() || tokenCount == 0) return result;
    const std::size_t tokensEnd = 2 + tokenCount;
    if (tokensEnd > bytes_.data.size()) return result;
    tokens_ = FormulaByteCursor(bytes_.data, bytes_.continueStarts, 2, tokensEnd);
    extra_ = FormulaByteCursor(bytes_.data, bytes_.continueStarts, tokensEnd, bytes_.data.size());
    while (!tokens_.AtEnd()) {
      if (!ReadToken(tokens_.ReadU8()) || !tokens_.ok() || !extra_.ok()) return result;
    }
    // A formula computes one value: operands left over without an operator joining them (an
    // intersection has its own token) mean the bytes are no formula under this version.
    if (stack_.size() != 1) return result;
    std::string text = "=" + stack_.Finish();
    if (text.size() <= 1) return result;
    result.decoded = true;
    result.text = std::move(text);
    result.bytesUsed = std::max(tokensEnd, extra_.position());
    result.lostReference = lostReference_;
    result.movesByRows = Biff8() && bytes_.continueStarts.empty() && !rowsNotMovable_;
    if (result.movesByRows) result.relativeRows = std::move(relativeRows_);
    return result;
  }

 private:
  bool Biff8() const { return layout_ == Layout::kBiff8; }

  bool ReadToken(uint8_t code) {
    if (code >= 0x03 && code <= 0x11) {
      const BinaryOperator& op = kBinaryOperators[code - 0x03];
      return stack_.ApplyBinary(op.text, op.binding);
    }
    switch (code) {
      case 0x01:  // the cell holding a shared or array formula's definition
      case 0x02:  // a data table
        tokens_.Skip(4);
        return true;
      case 0x12:
        return stack_.ApplySign('+');
      case 0x13:
        return stack_.ApplySign('-');
      case 0x14:
        return stack_.ApplyPercent();
      case 0x15:
        return stack_.ApplyParentheses();
      case 0x16:  // a missing argument
        stack_.PushOperand({});
        return true;
      case 0x17:
        return ReadStringConstant();
      case 0x18:
        return ReadExtendedToken();
      case 0x19:
        return ReadAttrToken();
      case 0x1C:
        return PushConstant(xls_formula::ErrorText(tokens_.ReadU8()));
      case 0x1D:
        return ReadBoolConstant();
      case 0x1E:
        stack_.PushOperand(std::to_string(tokens_.ReadU16()));
        return true;
      case 0x1F:
        return PushConstant(xls_formula::NumberText(tokens_.ReadDouble()));
      case 0x58:  // the extended token's code with class bits: nothing follows
      case 0x78:
        return true;
      default:
        break;
    }
    // Operand-class tokens: the reference, value and array forms of one token differ only
    // in bits 5 and 6.
    if (code < 0x20 || code >= 0x80) return false;
    return ReadClassedToken(static_cast<uint8_t>((code & 0x1F) | 0x20));
  }

  bool ReadClassedToken(uint8_t token) {
    switch (token) {
      case 0x20:
        tokens_.Skip(7);
        return ReadArrayConstant();
      case 0x21:
        return ReadFixedCall();
      case 0x22:
        return ReadCountedCall();
      case 0x23:
        return ReadNameToken();
      case 0x24:
        return PushRef(ReadRefToken(false));
      case 0x25:
        return PushRef(ReadAreaToken(false));
      case 0x26:
        tokens_.Skip(6);
        return SkipMemAreaData();
      case 0x27:  // memory error, memory no-memory: the sub-expression that follows pushes
      case 0x28:
        tokens_.Skip(6);
        return true;
      case 0x29:  // memory function, relative memory area, relative memory no-memory
      case 0x2E:
      case 0x2F:
        tokens_.Skip(2);
        return true;
      case 0x2A:
        tokens_.Skip(Biff8() ? 4 : 3);
        stack_.PushOperand(std::string(kRefErrorLiteral));
        return true;
      case 0x2B:
        tokens_.Skip(Biff8() ? 8 : 6);
        stack_.PushOperand(std::string(kRefErrorLiteral));
        return true;
      case 0x2C:
        return PushRef(ReadRefToken(true));
      case 0x2D:
        return PushRef(ReadAreaToken(true));
      case 0x39:
        return ReadExternalNameToken();
      case 0x3A:
        return Read3dToken(false, false);
      case 0x3B:
        return Read3dToken(true, false);
      case 0x3C:
        return Read3dToken(false, true);
      case 0x3D:
        return Read3dToken(true, true);
      default:
        return false;
    }
  }

  bool PushConstant(const std::optional<std::string_view>& text) {
    if (!text) return false;
    stack_.PushOperand(std::string(*text));
    return true;
  }

  bool PushConstant(std::optional<std::string> text) {
    if (!text) return false;
    stack_.PushOperand(std::move(*text));
    return true;
  }

  bool PushRef(std::string text) {
    stack_.PushOperand(std::move(text));
    return true;
  }

  void PushLostReference() {
    lostReference_ = true;
    stack_.PushOperand(std::string(kRefErrorLiteral));
  }

  bool ReadBoolConstant() {
    const uint8_t value = tokens_.ReadU8();
    if (value > 1) return false;
    stack_.PushOperand(std::string(xls_formula::BoolText(value == 1)));
    return true;
  }

  std::string ReadText(FormulaByteCursor& cursor, int biff8CountSize) {
    if (Biff8()) return cursor.ReadUnicodeString(biff8CountSize);
    return context_.DecodeByteString(cursor.ReadByteString(1));
  }

  bool ReadStringConstant() {
    stack_.PushOperand(xls_formula::QuotedString(ReadText(tokens_, 1)));
    return true;
  }

  // --- Function calls ----------------------------------------------------------------------

  uint16_t ReadFunctionIndex() {
    return versionCode_ < kBiff4 ? tokens_.ReadU8() : tokens_.ReadU16();
  }

  bool ReadFixedCall() {
    const BuiltinFunction function = FunctionInfo(ReadFunctionIndex());
    if (function.name.empty() || !function.fixedArgumentCount) return false;
    return PopFunctionCall(*function.fixedArgumentCount, function.name);
  }

  bool ReadCountedCall() {
    const uint8_t argumentCount = tokens_.ReadU8() & 0x7F;  // bit 7: the user was prompted
    // Bit 15 marks a command-equivalent macro function; the number is in the other bits.
    const uint16_t index = ReadFunctionIndex() & 0x7FFF;
    if (!tokens_.ok()) return false;
    if (index == kAddInFunction) return PopAddInCall(argumentCount);
    const BuiltinFunction function = FunctionInfo(index);
    if (function.name.empty()) return false;
    return PopFunctionCall(argumentCount, function.name);
  }

  bool PopFunctionCall(std::size_t argumentCount, std::string_view name) {
    return stack_.ApplyCall(name, argumentCount);
  }

  bool PopAddInCall(std::size_t argumentCount) {
    switch (stack_.ApplyAddInCall(argumentCount)) {
      case ExpressionStack::AddInCall::kCalled:
        return true;
      case ExpressionStack::AddInCall::kUnresolved:
        lostReference_ = true;
        return true;
      case ExpressionStack::AddInCall::kMissingOperands:
        break;
    }
    return false;
  }

  // --- References --------------------------------------------------------------------------

  CellField ReadCellField() {
    CellField cell;
    uint16_t flagged = 0;
    rowFieldAt_ = tokens_.position();
    if (Biff8()) {
      cell.row = tokens_.ReadU16();
      flagged = tokens_.ReadU16();
      cell.column = static_cast<uint8_t>(flagged & 0xFF);
    } else {
      flagged = tokens_.ReadU16();
      cell.row = flagged & 0x3FFF;
      cell.column = tokens_.ReadU8();
    }
    cell.columnRelative = (flagged & 0x4000) != 0;
    cell.rowRelative = (flagged & 0x8000) != 0;
    return cell;
  }

  // The two corners are stored field by field: both rows, then both columns.
  std::pair<CellField, CellField> ReadAreaFields() {
    CellField first;
    CellField last;
    rowFieldAt_ = tokens_.position();
    if (Biff8()) {
      first.row = tokens_.ReadU16();
      last.row = tokens_.ReadU16();
      const uint16_t firstColumn = tokens_.ReadU16();
      const uint16_t lastColumn = tokens_.ReadU16();
      first.column = static_cast<uint8_t>(firstColumn & 0xFF);
      last.column = static_cast<uint8_t>(lastColumn & 0xFF);
      SetFlags(first, firstColumn);
      SetFlags(last, lastColumn);
    } else {
      const uint16_t firstRow = tokens_.ReadU16();
      const uint16_t lastRow = tokens_.ReadU16();
      first.row = firstRow & 0x3FFF;
      last.row = lastRow & 0x3FFF;
      SetFlags(first, firstRow);
      SetFlags(last, lastRow);
      first.column = tokens_.ReadU8();
      last.column = tokens_.ReadU8();
    }
    return {first, last};
  }

  static void SetFlags(CellField& cell, uint16_t flagged) {
    cell.columnRelative = (flagged & 0x4000) != 0;
    cell.rowRelative = (flagged & 0x8000) != 0;
  }

  // Relative parts of offset-based tokens are two's-complement offsets from the base cell;
  // adding them wraps at the sheet's edges, as the application does.
  std::string CellText(const CellField& cell, bool offsetFromBase) const {
    const CellField at = offsetFromBase ? Resolved(cell) : cell;
    return xls_formula::CellRefText(at.column, at.row, cell.columnRelative, cell.rowRelative);
  }

  std::string ReadRefToken(bool offsetFromBase) {
    const CellField cell = ReadCellField();
    NoteRelativeRow(cell, rowFieldAt_, offsetFromBase);
    return CellText(cell, offsetFromBase);
  }

  // Keeps where a relative row is stored, for DecompiledFormula::relativeRows. A relative row
  // read as an offset (or in a 3-D reference) keeps its bytes when the formula moves, while
  // its text would move: such a formula is not recognised from moved bytes.
  void NoteRelativeRow(const CellField& cell, std::size_t rowField, bool offsetFromBase) {
    if (!cell.rowRelative) return;
    if (offsetFromBase) rowsNotMovable_ = true;
    relativeRows_.push_back(rowField);
  }

  // An area over every row of the legacy sheet is a whole-column range ("B:C"): the legacy
  // sheet's last row meant "to the end", and the output's sheets have more rows. (Areas over
  // every column stay as they are, as other readers keep them.)
  std::string ReadAreaToken(bool offsetFromBase) {
    auto [first, last] = ReadAreaFields();
    const std::size_t rowFields = rowFieldAt_;
    NoteRelativeRow(first, rowFields, offsetFromBase);
    NoteRelativeRow(last, rowFields + 2, offsetFromBase);
    if (offsetFromBase) {
      first = Resolved(first);
      last = Resolved(last);
    }
    const uint32_t lastRow = Biff8() ? 0xFFFF : 0x3FFF;
    if (first.row == 0 && last.row == lastRow) {
      // Moved down, the rows no longer span the sheet and the text changes its form.
      if (first.rowRelative || last.rowRelative) rowsNotMovable_ = true;
      return ColumnPart(first) + ":" + ColumnPart(last);
    }
    return CellText(first, false) + ":" + CellText(last, false);
  }

  // The field with its relative parts moved from the base cell.
  CellField Resolved(const CellField& cell) const {
    CellField moved = cell;
    const uint32_t rowLimit = Biff8() ? 0x10000 : 0x4000;
    if (cell.rowRelative)
      moved.row = static_cast<uint16_t>((uint32_t{cell.row} + baseCell_.row) % rowLimit);
    if (cell.columnRelative)
      moved.column = static_cast<uint8_t>((cell.column + baseCell_.column) % 256);
    return moved;
  }
  static std::string ColumnPart(const CellField& cell) {
    return (cell.columnRelative ? "" : "$") + ColumnLetters(int32_t{cell.column} + 1);
  }

  // 3-D references: the sheet part first (an EXTERNSHEET entry in BIFF8; an EXTERNSHEET
  // record number and two sheet positions in BIFF5), then the plain reference's fields. In a
  // shared formula their relative parts are offsets like those of tRefN; in a cell formula
  // the base cell is A1, which reads them as they are.
  bool Read3dToken(bool area, bool deleted) {
    std::optional<SheetSpan> sheets;
    if (Biff8()) {
      const uint16_t entry = tokens_.ReadU16();
      if (!deleted) sheets = context_.ExternSheet(entry);
    } else {
      const int16_t record = tokens_.ReadI16();
      tokens_.Skip(8);
      const uint16_t firstTab = tokens_.ReadU16();
      const uint16_t lastTab = tokens_.ReadU16();
      if (!deleted) sheets = Biff5Sheets(record, firstTab, lastTab);
    }
    std::string reference = area ? ReadAreaToken(true) : ReadRefToken(true);
    if (deleted) {
      stack_.PushOperand(std::string(kRefErrorLiteral));
    } else if (sheets && !sheets->firstSheet.empty()) {
      stack_.PushOperand(xls_formula::SheetPrefix(*sheets) + reference);
    } else {
      PushLostReference();
    }
    return true;
  }

  // A negative record number marks a reference into this workbook, by sheet position; a
  // positive one names the EXTERNSHEET record that encodes the sheet.
  std::optional<SheetSpan> Biff5Sheets(int16_t record, uint16_t firstTab, uint16_t lastTab) {
    if (record > 0) return context_.ExternSheetRecord(static_cast<uint16_t>(record));
    if (record == 0 || firstTab == kDeletedSheet || lastTab == kDeletedSheet) return std::nullopt;
    std::optional<std::string> first = context_.SheetAt(firstTab);
    if (!first) return std::nullopt;
    SheetSpan sheets{*first, {}, {}};
    if (lastTab != firstTab) {
      std::optional<std::string> last = context_.SheetAt(lastTab);
      if (!last) return std::nullopt;
      sheets.lastSheet = std::move(*last);
    }
    return sheets;
  }

  // --- Names -------------------------------------------------------------------------------

  bool ReadNameToken() {
    const uint16_t number = tokens_.ReadU16();
    tokens_.Skip(layout_ == Layout::kBiff8 ? 2 : layout_ == Layout::kBiff5 ? 12 : 8);
    // A name token calls a name as the formula's own place sees it: a sheet's local name is
    // written bare, as its sheet's formulas write it (other sheets reach it through an
    // external-name token, which keeps the sheet).
    std::optional<ResolvedName> name = context_.DefinedName(number);
    if (name) name->sheet.clear();
    PushResolvedName(std::move(name));
    return true;
  }

  bool ReadExternalNameToken() {
    std::optional<ResolvedName> name;
    if (Biff8()) {
      const uint16_t entry = tokens_.ReadU16();
      const uint16_t number = tokens_.ReadU16();
      tokens_.Skip(2);
      name = context_.ExternName(entry, number);
    } else {
      const int record = std::abs(tokens_.ReadI16());
      tokens_.Skip(8);
      const uint16_t number = tokens_.ReadU16();
      tokens_.Skip(12);
      if (record != 0) name = context_.ExternNameOfRecord(static_cast<uint16_t>(record), number);
    }
    PushResolvedName(std::move(name));
    return true;
  }

  void PushResolvedName(std::optional<ResolvedName> name) {
    if (!name || name->name.empty()) {
      PushLostReference();
      return;
    }
    std::string text = !name->workbook.empty() ? "[" + name->workbook + "]!"
                       : name->sheet.empty()   ? std::string()
                                               : xls_formula::SheetPrefix({name->sheet, {}, {}});
    text += name->name;
    stack_.PushName(std::move(text), std::move(name->name));
  }

  // --- Attributes, extended tokens, extra data ---------------------------------------------

  bool ReadAttrToken() {
    const uint8_t options = tokens_.ReadU8();
    const uint16_t data = tokens_.ReadU16();
    if ((options & 0x03) != 0) return true;  // volatile, IF jump
    if ((options & 0x04) != 0) {             // CHOOSE jump table
      tokens_.Skip(2 * std::size_t{data} + 2);
      return true;
    }
    if ((options & 0x08) != 0) return true;  // jump past an argument
    // A SUM of one argument; spaces and other attributes leave no trace.
    if ((options & 0x10) != 0) return PopFunctionCall(1, "SUM");
    return true;
  }

  bool ReadExtendedToken() {
    switch (tokens_.ReadU8()) {
      case 1:
      case 2:
      case 3:
      case 6:
      case 7:
      case 16:
      case 29:
        tokens_.Skip(4);
        return true;
      case 10:
        tokens_.Skip(13);
        return true;
      case 11:
        tokens_.Skip(13);
        return SkipRefList();
      case 12:
      case 13:
      case 14:
      case 15:
        tokens_.Skip(4);
        return SkipRefList();
      case 25:
      case 26:
        return false;
      default:
        return true;
    }
  }

  bool SkipRefList() {
    const uint32_t count = extra_.ReadU32() & 0x3FFFFFFF;
    extra_.Skip(4 * std::size_t{count});
    return extra_.ok();
  }

  bool SkipMemAreaData() {
    const uint16_t count = extra_.ReadU16();
    extra_.Skip(std::size_t{count} * (Biff8() ? 8 : 6));
    return extra_.ok();
  }

  bool ReadArrayConstant() {
    std::size_t columns = extra_.ReadU8();
    std::size_t rows = extra_.ReadU16();
    if (Biff8()) {
      ++columns;
      ++rows;
    } else if (columns == 0) {
      columns = 256;
    }
    std::string text = "{";
    for (std::size_t row = 0; row < rows && extra_.ok(); ++row) {
      if (row > 0) text += ';';
      for (std::size_t column = 0; column < columns && extra_.ok(); ++column) {
        if (column > 0) text += ',';
        if (!AppendArrayElement(text)) return false;
      }
    }
    text += '}';
    if (!extra_.ok()) return false;
    stack_.PushOperand(std::move(text));
    return true;
  }

  bool AppendArrayElement(std::string& text) {
    switch (extra_.ReadU8()) {
      case 0x01: {
        const std::optional<std::string> number = xls_formula::NumberText(extra_.ReadDouble());
        if (!number) return false;
        text += *number;
        return true;
      }
      case 0x02:
        text += xls_formula::QuotedString(ReadText(extra_, 2));
        return true;
      case 0x04: {
        const uint8_t value = extra_.ReadU8();
        extra_.Skip(7);
        if (value > 1) return false;
        text += xls_formula::BoolText(value == 1);
        return true;
      }
      case 0x10: {
        const std::optional<std::string_view> error = xls_formula::ErrorText(extra_.ReadU8());
        extra_.Skip(7);
        if (!error) return false;
        text += *error;
        return true;
      }
      default:  // the empty element included: the application has no literal for it
        return false;
    }
  }

  const FormulaBytes& bytes_;
  int versionCode_;
  Layout layout_;
  FormulaCell baseCell_;
  const FormulaContext& context_;
  FormulaByteCursor tokens_;
  FormulaByteCursor extra_;
  ExpressionStack stack_;
  bool lostReference_ = false;
  std::size_t rowFieldAt_ = 0;  // where the last reference read began
  std::vector<std::size_t> relativeRows_;
  bool rowsNotMovable_ = false;
};

}  // namespace

DecompiledFormula DecompileFormula(const FormulaBytes& bytes, int versionCode, FormulaCell baseCell,
                                   const FormulaContext* context) {
  static const FormulaContext kNoContext;
  return FormulaDecompiler(bytes, versionCode, baseCell, context ? *context : kNoContext).Run();
}

}  // namespace kendor
