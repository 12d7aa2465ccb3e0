// formula_decompiler_test.cpp -- token streams to formula text, one table of cases; every
// decoded formula must parse in the spreadsheet application, and no truncated or random
// stream may read outside its bytes.
#include "formula/formula_decompiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formula.h"
#include "function_table.h"

namespace kendor {
namespace {

using formula::kAddInFunction;
using Bytes = std::vector<uint8_t>;

// --- Token builders ------------------------------------------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Little-endian 16-bit field, low byte first, as every multi-byte field in these streams is
// stored.
Bytes U16(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}
// Low 16 bits first, then high, giving little-endian order for the 32-bit value.
Bytes U32(uint32_t value) { return Cat({U16(static_cast<uint16_t>(value)), U16(value >> 16)}); }
Bytes Double(double value) {
  // Takes the IEEE-754 bit pattern of the double and stores it low word first, as the number token
  // and array number elements expect.
  const auto bits = std::bit_cast<uint64_t>(value);
  return Cat({U32(static_cast<uint32_t>(bits)), U32(static_cast<uint32_t>(bits >> 32))});
}
Bytes Zeros(std::size_t count) { return Bytes(count, 0); }

// An operator token is one byte with no payload; it takes its operands from what earlier tokens
// pushed.
Bytes Op(uint8_t code) { return {code}; }
// Integer token 0x1E with an unsigned 16-bit value. For example, Int(5) gives 1E 05 00.
Bytes Int(uint16_t value) { return Cat({{0x1E}, U16(value)}); }
// Number token 0x1F followed by 8 bytes of double.
Bytes Num(double value) { return Cat({{0x1F}, Double(value)}); }
// Boolean token 0x1D with one value byte; the cases accept 0 and 1 and reject 2.
Bytes Bool(uint8_t value) { return {0x1D, value}; }
// Error token 0x1C with one error-code byte.
Bytes Err(uint8_t code) { return {0x1C, code}; }
// Missing-argument token; for example, it renders as the empty slot in IF(A1,,2).
Bytes Missing() { return {0x16}; }
// Parentheses token, which wraps the operand on top of the stack in written parentheses.
Bytes Paren() { return {0x15}; }
// BIFF8 string constant, 1-byte characters.
Bytes Str8(const std::string& text) {
  // Token 0x17, one count byte, then option byte 0x00 for one-byte characters. The count counts
  // characters, not bytes.
  Bytes out{0x17, static_cast<uint8_t>(text.size()), 0x00};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}
// BIFF5 string constant.
Bytes Str5(const std::string& text) {
  // The BIFF5 string token has no option byte: the count is followed directly by the code-page
  // bytes.
  Bytes out{0x17, static_cast<uint8_t>(text.size())};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}
// BIFF8 cell reference; the column field carries the relative flags (0xC000: both relative).
Bytes Ref8(uint16_t row, uint16_t columnField, uint8_t code = 0x24) {
  // Token, row, column field: 5 bytes in all. The token defaults to 0x24, and other codes reuse
  // the same layout, such as 0x2A (deleted) and 0x2C (offset from the base cell).
  return Cat({{code}, U16(row), U16(columnField)});
}
Bytes Area8(uint16_t row1, uint16_t row2, uint16_t column1, uint16_t column2, uint8_t code = 0x25) {
  // Area layout: both rows, then both columns, each column field carrying its own flags.
  return Cat({{code}, U16(row1), U16(row2), U16(column1), U16(column2)});
}
// BIFF5 cell reference; the row field carries the flags.
Bytes Ref5(uint16_t rowField, uint8_t column, uint8_t code = 0x24) {
  // The BIFF5 reference has a one-byte column, since the flags travel in the row field.
  return Cat({{code}, U16(rowField), {column}});
}
// Fixed-argument call (0x41): only the function number is stored, so the argument count must come
// from the function table.
Bytes Func(uint16_t index) { return Cat({{0x41}, U16(index)}); }
// Counted call (0x42): the argument count comes before the function number.
Bytes FuncVar(uint8_t count, uint16_t index) { return Cat({{0x42, count}, U16(index)}); }
// Attribute token 0x19: an options byte selects the kind, followed by a 16-bit data field.
Bytes Attr(uint8_t options, uint16_t data) { return Cat({{0x19, options}, U16(data)}); }
// Name token 0x43: the name's number, counted from 1 in the context, then 2 bytes that are not
// read for the text.
Bytes Name8(uint16_t number) { return Cat({{0x43}, U16(number), Zeros(2)}); }
// External name 0x39: an EXTERNSHEET entry and a name number within it, looked up as the pair
// (entry, number).
Bytes NameX8(uint16_t entry, uint16_t number) {
  return Cat({{0x39}, U16(entry), U16(number), Zeros(2)});
}
// 3-D reference: an EXTERNSHEET entry index, then the same row and column layout as Ref8.
Bytes Ref3d8(uint16_t entry, uint16_t row, uint16_t columnField, uint8_t code = 0x3A) {
  return Cat({{code}, U16(entry), U16(row), U16(columnField)});
}
// 3-D area: the entry index, followed by an Area8-style body.
Bytes Area3d8(uint16_t entry, uint16_t row1, uint16_t row2, uint16_t column1, uint16_t column2) {
  return Cat({{0x3B}, U16(entry), U16(row1), U16(row2), U16(column1), U16(column2)});
}
// BIFF5 3-D reference. A negative record value resolves sheets by position through firstTab and
// lastTab, while a positive one goes through the numbered record. The 8 zero bytes sit between the
// two.
Bytes Ref3d5(int16_t record, uint16_t firstTab, uint16_t lastTab, uint16_t rowField,
             uint8_t column) {
  return Cat({{0x3A},
              U16(static_cast<uint16_t>(record)),
              Zeros(8),
              U16(firstTab),
              U16(lastTab),
              U16(rowField),
              {column}});
}
// Array token 0x60 with 7 ignored bytes; the values themselves are read from the extra data after
// the token stream.
Bytes Array() { return Cat({{0x60}, Zeros(7)}); }
// Array constant data (extra data), BIFF8: counts stored minus one.
Bytes ArrayData8(uint8_t columns, uint16_t rows, std::initializer_list<Bytes> elements) {
  // For example, a 2x2 array stores column byte 1 and row count 1, followed by four elements in
  // row order.
  return Cat(
      {{static_cast<uint8_t>(columns - 1)}, U16(static_cast<uint16_t>(rows - 1)), Cat(elements)});
}
// Number element: type 0x01 followed by a double, 9 bytes in all.
Bytes ElementNum(double value) { return Cat({{0x01}, Double(value)}); }
Bytes ElementStr8(const std::string& text) {
  // String element: type 0x02, a 16-bit count, and option byte 0x00 for one-byte characters.
  Bytes out = Cat({{0x02}, U16(static_cast<uint16_t>(text.size())), {0x00}});
  out.insert(out.end(), text.begin(), text.end());
  return out;
}
// Boolean and error elements are padded with 7 zeros, so every non-string element takes 9 bytes.
Bytes ElementBool(uint8_t value) { return Cat({{0x04, value}, Zeros(7)}); }
Bytes ElementErr(uint8_t code) { return Cat({{0x10, code}, Zeros(7)}); }

// A1 (row 0, column 0) and B1, C1 as BIFF8 relative references.
const Bytes kA1 = Ref8(0, 0xC000);
// Column field 0xC001 keeps both relative flags with column 1, so this renders as B1 rather than
// $B$1.
const Bytes kB1 = Ref8(0, 0xC001);
const Bytes kC1 = Ref8(0, 0xC002);

// Function numbers used below.
constexpr uint16_t kIf = 1;
// These are positions in the function table; FuncVar and Func write them as the 16-bit function
// number.
constexpr uint16_t kSum = 4;
constexpr uint16_t kNow = 74;
constexpr uint16_t kChoose = 100;
constexpr uint16_t kErrorType = 261;

// --- The fake lookup context -----------------------------------------------------------------

class FakeContext : public FormulaContext {
 public:
  // Each map answers one lookup of the context. A key left out makes the lookup return nullopt,
  // which is how cases produce #REF! and lostReference.
  std::map<uint16_t, SheetSpan> externSheets;
  std::map<std::pair<uint16_t, uint16_t>, ResolvedName> externNames;
  std::map<uint16_t, std::string> sheets;
  std::map<uint16_t, SheetSpan> externSheetRecords;
  std::map<std::pair<uint16_t, uint16_t>, ResolvedName> externNameRecords;
  std::map<uint16_t, ResolvedName> names;

  std::optional<SheetSpan> ExternSheet(uint16_t index) const override {
    return Find(externSheets, index);
  }
  std::optional<ResolvedName> ExternName(uint16_t entry, uint16_t number) const override {
    return Find(externNames, {entry, number});
  }
  std::optional<std::string> SheetAt(uint16_t tab) const override { return Find(sheets, tab); }
  std::optional<SheetSpan> ExternSheetRecord(uint16_t number) const override {
    return Find(externSheetRecords, number);
  }
  std::optional<ResolvedName> DefinedName(uint16_t number) const override {
    return Find(names, number);
  }
  std::optional<ResolvedName> ExternNameOfRecord(uint16_t record, uint16_t number) const override {
    return Find(externNameRecords, {record, number});
  }

 private:
  // Returns a copy of the mapped value, or nullopt when the key is absent.
  template <typename Map>
  static std::optional<typename Map::mapped_type> Find(const Map& map,
                                                       const typename Map::key_type& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
  }
};

const FakeContext& Workbook() {
  // Built once and shared by every case. The third field of a span or name becomes the workbook
  // prefix: entry 2 renders as [1]Sheet1!A1, and name (7,1) as [1]!Rate.
  static const FakeContext context = [] {
    FakeContext c;
    c.externSheets[0] = {"Sheet 2", "", ""};
    c.externSheets[1] = {"Sheet1", "Sheet3", ""};
    c.externSheets[2] = {"Sheet1", "", "1"};  // the first other workbook
    c.externSheets[3] = {"A1", "", ""};       // a sheet named like a cell
    c.externSheets[4] = {"Bob's", "", ""};
    // When the first and last sheet are the same, the span collapses to one sheet: "Sales!A1", not
    // "Sales:Sales!A1".
    c.externSheets[5] = {"Sales", "Sales", ""};  // a one-sheet range
    c.externNames[{6, 1}] = {"EDATE", "", ""};   // an add-in function
    c.externNames[{7, 1}] = {"Rate", "", "1"};
    c.sheets[0] = "Sheet1";
    c.sheets[2] = "Q 3";
    c.externSheetRecords[4] = {"Summary", "", ""};
    c.externNameRecords[{5, 1}] = {"EUROCONVERT", "", ""};
    c.names[1] = {"Total", "", ""};
    c.names[2] = {"MYFUNC", "", ""};
    // A sheet-level name is still rendered without its sheet, as "=Local".
    c.names[3] = {"Local", "Sheet 2", ""};
    return c;
  }();
  return context;
}

// --- The table -----------------------------------------------------------------------------

struct Case {
  const char* what;
  Bytes tokens;
  Bytes extra = {};
  // A null `expected` means the stream must be reported undecodable; `extra` is appended after the
  // counted tokens.
  const char* expected = nullptr;  // nullptr: undecodable
  int version = kBiff8;
  FormulaCell base = {};
  // The expected lostReference flag: set when a lookup failed or no context was given, and the
  // reference was written as #REF!.
  bool lostReference = false;
  bool noContext = false;
};

// Prefixes the 16-bit token count, which covers only `tokens`. For example, Int(5) gives count 3
// and 5 bytes in all, and `extra` lies past the count.
Bytes WithCount(const Case& c) {
  return Cat({U16(static_cast<uint16_t>(c.tokens.size())), c.tokens, c.extra});
}

std::vector<Case> Cases() {
  // A NaN number token has no text form, so that case must be undecodable.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Offset references (0x2C) add signed offsets to the base cell. Row field 0xFFFF is -1, and
  // column 0xFF is -1. At base {4,2} that gives row 3, column 1, which is B4; at base {10,5} it
  // gives E10. Rows wrap, so base row 0xFFFF plus 1 gives $A1. In BIFF5 the row offset is 14 bits,
  // so 0x3FFF is -1 and base row 2 gives $A2.
  return {
      // Constants.
      {"integer", Int(5), {}, "=5"},
      {"number 0.5", Num(0.5), {}, "=0.5"},
      {"number keeps all digits", Num(1234567), {}, "=1234567"},
      {"number 0.1", Num(0.1), {}, "=0.1"},
      {"number 1e-300", Num(1e-300), {}, "=1E-300"},
      {"number 1.5e20", Num(1.5e20), {}, "=1.5E+20"},
      {"number 1/3 round-trips", Num(1.0 / 3), {}, "=0.3333333333333333"},
      {"negative zero", Num(-0.0), {}, "=0"},
      {"negative number", Cat({Num(-2.5), Int(2), Op(0x07)}), {}, "=-2.5^2"},
      {"NaN is no number", Num(nan), {}, nullptr},
      {"string with a quote", Str8("a\"b"), {}, "=\"a\"\"b\""},
      {"empty string", Str8(""), {}, "=\"\""},
      {"two-byte string", Cat({{0x17, 2, 0x01}, U16(0x03A9), U16('x')}), {}, "=\"\xCE\xA9x\""},
      {"string ends at a zero character", Cat({{0x17, 3, 0x00, 'a', 0, 'b'}}), {}, "=\"a\""},
      {"BIFF5 string in the code page",
       Str5("caf\xE9 \x80"),
       {},
       "=\"caf\xC3\xA9 \xE2\x82\xAC\"",
       kBiff5},
      {"TRUE", Bool(1), {}, "=TRUE"},
      {"boolean 2", Bool(2), {}, nullptr},
      {"error #N/A", Err(0x2A), {}, "=#N/A"},
      {"error #DIV/0!", Err(0x07), {}, "=#DIV/0!"},
      {"unknown error code", Err(0x08), {}, nullptr},

      // Operators and parentheses.
      {"addition", Cat({kA1, kB1, Op(0x03)}), {}, "=A1+B1"},
      {"written parentheses",
       Cat({kA1, kB1, Op(0x03), Paren(), Int(2), Op(0x05)}),
       {},
       "=(A1+B1)*2"},
      {"parentheses the stream needs",
       Cat({kA1, kB1, Op(0x03), Int(2), Op(0x05)}),
       {},
       "=(A1+B1)*2"},
      {"no parentheses where precedence holds",
       Cat({kA1, kB1, Int(2), Op(0x05), Op(0x03)}),
       {},
       "=A1+B1*2"},
      {"right operand of the same level",
       Cat({kA1, kB1, kC1, Op(0x04), Op(0x04)}),
       {},
       "=A1-(B1-C1)"},
      {"left-grouped chain", Cat({kA1, kB1, Op(0x04), kC1, Op(0x04)}), {}, "=A1-B1-C1"},
      {"power over a sign", Cat({Int(2), Op(0x13), Int(2), Op(0x07)}), {}, "=-2^2"},
      {"sign over a power", Cat({Int(2), Int(2), Op(0x07), Op(0x13)}), {}, "=-(2^2)"},
      {"double sign", Cat({kA1, Op(0x13), Op(0x13)}), {}, "=--A1"},
      {"unary plus", Cat({kA1, Op(0x12)}), {}, "=+A1"},
      {"percent of a sign", Cat({kA1, Op(0x13), Op(0x14)}), {}, "=-A1%"},
      {"sign of a percent", Cat({kA1, Op(0x14), Op(0x13)}), {}, "=-(A1%)"},
      {"comparison of concatenations",
       Cat({kA1, Str8("x"), Op(0x08), kB1, Op(0x0E)}),
       {},
       "=A1&\"x\"<>B1"},
      {"range and intersection", Cat({kA1, kC1, Op(0x11), kB1, Op(0x0F)}), {}, "=A1:C1 B1"},
      {"union in a call gets parentheses",
       Cat({kA1, kB1, Op(0x10), FuncVar(1, kSum)}),
       {},
       "=SUM((A1,B1))"},
      {"union at the top", Cat({kA1, kB1, Op(0x10)}), {}, "=(A1,B1)"},
      {"operator without operands", Cat({kA1, Op(0x03)}), {}, nullptr},
      {"sign on an empty stack", Op(0x13), {}, nullptr},

      // Function calls.
      {"fixed call without arguments", Func(kNow), {}, "=NOW()"},
      {"fixed call of a counted-only function", Cat({kA1, Func(kSum)}), {}, nullptr},
      {"counted call", Cat({kA1, kB1, FuncVar(2, kSum)}), {}, "=SUM(A1,B1)"},
      {"dotted name", Cat({kA1, Func(kErrorType)}), {}, "=ERROR.TYPE(A1)"},
      {"missing argument", Cat({kA1, Missing(), Int(2), FuncVar(3, kIf)}), {}, "=IF(A1,,2)"},
      {"unassigned function number", Cat({kA1, FuncVar(1, 171)}), {}, nullptr},
      {"function number past the table", Cat({kA1, FuncVar(1, 400)}), {}, nullptr},
      {"call with too few operands", Cat({kA1, FuncVar(2, kSum)}), {}, nullptr},
      {"prompt and command bits", Cat({kA1, {0x42, 0x81}, U16(0x8000 | kSum)}), {}, "=SUM(A1)"},
      {"BIFF3 one-byte function number",
       Cat({Ref5(0xC000, 0), {0x42, 1, kSum}}),
       {},
       "=SUM(A1)",
       kBiff3},
      {"BIFF4 two-byte function number",
       Cat({Ref5(0xC000, 0), FuncVar(1, kSum)}),
       {},
       "=SUM(A1)",
       kBiff4},

      // Attributes.
      {"IF with its jumps",
       Cat({kA1, Attr(0x02, 7), Int(1), Attr(0x08, 10), Int(2), Attr(0x08, 3), FuncVar(3, kIf)}),
       {},
       "=IF(A1,1,2)"},
      {"one-argument SUM", Cat({Area8(0, 2, 0xC000, 0xC000), Attr(0x10, 0)}), {}, "=SUM(A1:A3)"},
      {"SUM attribute on an empty stack", Attr(0x10, 0), {}, nullptr},
      {"CHOOSE with its jump table",
       Cat({kA1, Attr(0x04, 2), U16(6), U16(12), U16(18), Int(1), Attr(0x08, 5), Int(2),
            Attr(0x08, 2), FuncVar(3, kChoose)}),
       {},
       "=CHOOSE(A1,1,2)"},
      {"spaces and volatile leave no trace",
       Cat({Attr(0x01, 0), kA1, Attr(0x40, 0x0100), kB1, Op(0x03)}),
       {},
       "=A1+B1"},

      // Array constants.
      {"2x2 numbers", Array(),
       ArrayData8(2, 2, {ElementNum(1), ElementNum(2), ElementNum(3), ElementNum(4)}),
       "={1,2;3,4}"},
      {"mixed elements", Cat({Array(), FuncVar(1, kSum)}),
       ArrayData8(2, 2, {ElementStr8("a\"b"), ElementBool(1), ElementErr(0x2A), ElementNum(-0.1)}),
       "=SUM({\"a\"\"b\",TRUE;#N/A,-0.1})"},
      {"two arrays read in token order", Cat({Array(), Array(), FuncVar(2, kSum)}),
       Cat({ArrayData8(1, 1, {ElementNum(1)}), ArrayData8(1, 1, {ElementNum(2)})}),
       "=SUM({1},{2})"},
      {"BIFF5 counts and strings", Cat({{0x60}, Zeros(7)}),
       Cat({{2}, U16(1), {0x02, 2, 'o', 'k'}, ElementBool(0)}), "={\"ok\",FALSE}", kBiff5},
      {"empty element", Array(), ArrayData8(1, 1, {{0x00}}), nullptr},
      {"array element cut short", Array(), ArrayData8(2, 1, {ElementNum(1)}), nullptr},
      {"array without its data", Array(), {}, nullptr},

      // References.
      {"absolute", Ref8(0, 0x0001), {}, "=$B$1"},
      {"relative", Ref8(0, 0xC001), {}, "=B1"},
      {"mixed", Cat({Ref8(4, 0x4002), Ref8(4, 0x8002), Op(0x03)}), {}, "=C$5+$C5"},
      {"last row and column", Ref8(0xFFFF, 0xC0FF), {}, "=IV65536"},
      {"area", Area8(1, 3, 0x0001, 0xC003), {}, "=$B$2:D4"},
      // Every row of the legacy sheet is the whole column; every column stays as it is.
      {"whole columns", Area8(0, 0xFFFF, 0x0001, 0x4002), {}, "=$B:C"},
      {"every column", Area8(2, 4, 0x8000, 0x00FF), {}, "=$A3:$IV$5"},
      {"BIFF5 reference", Ref5(0xC000 | 9, 27), {}, "=AB10", kBiff5},
      {"BIFF5 area", Cat({{0x25}, U16(0x8000 | 1), U16(4), {0, 2}}), {}, "=$A2:$C$5", kBiff5},
      {"deleted reference", Ref8(0, 0, 0x2A), {}, "=#REF!"},
      {"deleted area", Area8(0, 0, 0, 0, 0x2B), {}, "=#REF!"},
      {"data table reference alone", Cat({{0x02}, U16(0), U16(0)}), {}, nullptr},
      {"shared formula reference alone", Cat({{0x01}, U16(4), U16(2)}), {}, nullptr},

      // Relative-offset references against the base cell.
      {"offset up and left", Ref8(0xFFFF, 0xC0FF, 0x2C), {}, "=B4", kBiff8, {4, 2}},
      {"offset at another cell", Ref8(0xFFFF, 0xC0FF, 0x2C), {}, "=E10", kBiff8, {10, 5}},
      {"absolute parts stay", Ref8(3, 0x0002, 0x2C), {}, "=$C$4", kBiff8, {10, 5}},
      {"offset area", Area8(0, 2, 0xC000, 0xC001, 0x2D), {}, "=C5:D7", kBiff8, {4, 2}},
      {"row wraps at the bottom edge", Ref8(1, 0x8000, 0x2C), {}, "=$A1", kBiff8, {0xFFFF, 0}},
      {"row wraps at the top edge", Ref8(0xFFFF, 0x8000, 0x2C), {}, "=$A65536", kBiff8, {0, 0}},
      {"column wraps at the right edge", Ref8(0, 0x4001, 0x2C), {}, "=A$1", kBiff8, {0, 255}},
      {"BIFF5 row wraps at 16384", Ref5(0x8000 | 0x3FFF, 0, 0x2C), {}, "=$A2", kBiff5, {2, 0}},
      {"BIFF5 offsets", Ref5(0xC000 | 0x3FFF, 0xFF, 0x2C), {}, "=B4", kBiff5, {4, 2}},

      // Memory tokens: the sub-expression after them pushes the reference.
      {"memory area",
       Cat({{0x26}, Zeros(4), U16(9), Area8(0, 1, 0xC000, 0xC001), FuncVar(1, kSum)}),
       Cat({U16(1), U16(0), U16(1), U16(0), U16(1)}), "=SUM(A1:B2)"},
      {"memory function", Cat({{0x29}, U16(5), kA1}), {}, "=A1"},
      {"memory error", Cat({{0x27}, Zeros(6), Ref8(0, 0, 0x2A)}), {}, "=#REF!"},
      {"memory area without its rectangles", Cat({{0x26}, Zeros(6), kA1}), {}, nullptr},

      // Extended tokens.
      {"extended token with a reference list", Cat({{0x18, 12}, Zeros(4), kA1}),
       Cat({U32(0xC0000002), Zeros(8)}), "=A1"},
      {"extended token 25", Cat({kA1, {0x18, 25}}), {}, nullptr},
      {"class-coded extended token", Cat({kA1, {0x58}}), {}, "=A1"},

      // Unknown tokens and lengths.
      {"token 0x00", Cat({kA1, {0x00}}), {}, nullptr},
      {"sheet token", Cat({kA1, {0x1A}}), {}, nullptr},
      {"token 0x38", Cat({kA1, {0x38}}), {}, nullptr},
      {"token 0x7E", Cat({kA1, {0x7E}}), {}, nullptr},
      {"no tokens", {}, {}, nullptr},
      {"payload past the token count", Cat({kA1, {0x1E, 0x05}}), {}, nullptr},
      {"only a missing argument", Missing(), {}, nullptr},
      {"two operands without an operator", Cat({Int(1), Int(2)}), {}, nullptr},
      {"two references without an operator", Cat({kA1, kB1}), {}, nullptr},
      {"a reference left beside a sum", Cat({kA1, kB1, kC1, Op(0x03)}), {}, nullptr},

      // 3-D references through the context.
      {"3-D reference, quoted sheet", Ref3d8(0, 0, 0x0000), {}, "='Sheet 2'!$A$1"},
      {"3-D area over sheets", Area3d8(1, 1, 3, 0x0001, 0x0002), {}, "=Sheet1:Sheet3!$B$2:$C$4"},
      {"sheet named like a cell", Ref3d8(3, 0, 0xC000), {}, "='A1'!A1"},
      {"sheet name with an apostrophe", Ref3d8(4, 0, 0xC000), {}, "='Bob''s'!A1"},
      {"one-sheet range", Ref3d8(5, 0, 0xC000), {}, "=Sales!A1"},
      {"3-D reference in a formula",
       Cat({Ref3d8(0, 0, 0xC000), kA1, Op(0x03)}),
       {},
       "='Sheet 2'!A1+A1"},
      {"3-D offsets in a shared formula",
       Ref3d8(0, 0xFFFF, 0xC000),
       {},
       "='Sheet 2'!C4",
       kBiff8,
       {4, 2}},
      {"missing EXTERNSHEET entry",
       Cat({Ref3d8(9, 0, 0xC000), kA1, Op(0x03)}),
       {},
       "=#REF!+A1",
       kBiff8,
       {},
       true},
      {"other workbook", Ref3d8(2, 0, 0xC000), {}, "=[1]Sheet1!A1"},
      {"no context", Ref3d8(0, 0, 0xC000), {}, "=#REF!", kBiff8, {}, true, true},
      {"deleted 3-D reference", Ref3d8(0, 0, 0, 0x3C), {}, "=#REF!"},
      {"BIFF5 3-D reference by sheet position",
       Ref3d5(-1, 2, 2, 0xC000, 1),
       {},
       "='Q 3'!B1",
       kBiff5},
      {"BIFF5 3-D range of sheets", Ref3d5(-1, 0, 2, 0x0000, 0), {}, "='Sheet1:Q 3'!$A$1", kBiff5},
      {"BIFF5 3-D reference by EXTERNSHEET record",
       Ref3d5(4, 0, 0, 0xC000, 0),
       {},
       "=Summary!A1",
       kBiff5},
      {"BIFF5 deleted sheet",
       Ref3d5(-1, 0xFFFF, 0xFFFF, 0xC000, 0),
       {},
       "=#REF!",
       kBiff5,
       {},
       true},
      {"BIFF5 unknown sheet position", Ref3d5(-1, 1, 1, 0xC000, 0), {}, "=#REF!", kBiff5, {}, true},

      // Names and add-in calls.
      {"defined name", Cat({Name8(1), Int(2), Op(0x05)}), {}, "=Total*2"},
      {"sheet-level name, as its own sheet calls it", Name8(3), {}, "=Local"},
      {"missing name", Cat({Name8(9), Int(2), Op(0x05)}), {}, "=#REF!*2", kBiff8, {}, true},
      {"BIFF5 name", Cat({{0x43}, U16(1), Zeros(12)}), {}, "=Total", kBiff5},
      {"BIFF3 name", Cat({{0x43}, U16(1), Zeros(8)}), {}, "=Total", kBiff3},
      {"add-in call",
       Cat({NameX8(6, 1), kA1, Int(1), FuncVar(3, kAddInFunction)}),
       {},
       "=EDATE(A1,1)"},
      {"user-defined function",
       Cat({Name8(2), kA1, FuncVar(2, kAddInFunction)}),
       {},
       "=MYFUNC(A1)"},
      {"add-in call of an unresolved name",
       Cat({NameX8(6, 9), kA1, FuncVar(2, kAddInFunction)}),
       {},
       "=#REF!",
       kBiff8,
       {},
       true},
      {"add-in call without context",
       Cat({NameX8(6, 1), kA1, FuncVar(2, kAddInFunction), Int(1), Op(0x03)}),
       {},
       "=#REF!+1",
       kBiff8,
       {},
       true,
       true},
      {"add-in call of a cell",
       Cat({kA1, FuncVar(1, kAddInFunction)}),
       {},
       "=#REF!",
       kBiff8,
       {},
       true},
      {"add-in call with too few operands", Cat({kA1, FuncVar(2, kAddInFunction)}), {}, nullptr},
      {"external name as an operand", Cat({NameX8(6, 1), Int(1), Op(0x03)}), {}, "=EDATE+1"},
      {"name in another workbook", NameX8(7, 1), {}, "=[1]!Rate"},
      {"BIFF5 add-in call",
       Cat({{0x39},
            U16(0xFFFB),
            Zeros(8),
            U16(1),
            Zeros(12),
            Ref5(0xC000, 0),
            FuncVar(2, kAddInFunction)}),
       {},
       "=EUROCONVERT(A1)",
       kBiff5},
      {"BIFF5 unknown external name",
       Cat({{0x39}, U16(4), Zeros(8), U16(1), Zeros(12)}),
       {},
       "=#REF!",
       kBiff5,
       {},
       true},
  };
}

// With noContext, a null context is passed, so every sheet and name lookup fails.
DecompiledFormula Decompile(std::span<const uint8_t> data, const Case& c) {
  return DecompileFormula(FormulaBytes{data}, c.version, c.base,
                          c.noContext ? nullptr : &Workbook());
}

// Decodable cases must consume the count, the tokens and the extra bytes exactly, match the
// expected lostReference, and parse in the application. Undecodable cases only need decoded to be
// false.
TEST(FormulaDecompiler, Cases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const Bytes data = WithCount(c);
    const DecompiledFormula result = Decompile(data, c);
    if (c.expected == nullptr) {
      EXPECT_FALSE(result.decoded) << result.text;
      continue;
    }
    ASSERT_TRUE(result.decoded);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_TRUE(result.UsesExactly(data.size())) << result.bytesUsed << " of " << data.size();
    EXPECT_EQ(result.lostReference, c.lostReference);
    // The application takes every decoded formula.
    const formula::ParseResult parsed = formula::ParseFormula(result.text.substr(1));
    EXPECT_TRUE(parsed.ok()) << parsed.error.message;
  }
}

// Sheet prefixes, names and numbers are written as the application writes them itself.
TEST(FormulaDecompiler, TextIsTheApplicationsOwn) {
  for (const Case& c : Cases()) {
    if (c.expected == nullptr) continue;
    SCOPED_TRACE(c.what);
    // The +1 skips the leading '='. Writing the parsed formula back must give identical text, so
    // the expected strings match the application's own spelling.
    const formula::ParseResult parsed = formula::ParseFormula(c.expected + 1);
    ASSERT_TRUE(parsed.ok()) << parsed.error.message;
    EXPECT_EQ(formula::FormulaText(*parsed.formula), c.expected + 1);
  }
}

TEST(FormulaDecompiler, EveryOperatorToken) {
  const char* const kTexts[] = {
      "+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
  // Codes 0x03 through 0x11 map in order onto the 15 texts. The union (0x10) alone is written in
  // parentheses at the top level.
  for (uint8_t code = 0x03; code <= 0x11; ++code) {
    const std::string text = kTexts[code - 0x03];
    SCOPED_TRACE(text);
    const Bytes tokens = Cat({kA1, kB1, Op(code)});
    const Bytes data = Cat({U16(static_cast<uint16_t>(tokens.size())), tokens});
    const DecompiledFormula result = DecompileFormula(FormulaBytes{data}, kBiff8, {}, nullptr);
    ASSERT_TRUE(result.decoded);
    EXPECT_EQ(result.text, text == "," ? "=(A1,B1)" : "=A1" + text + "B1");
  }
}

TEST(FormulaDecompiler, ExtraBytesAfterTheFormulaAreReported) {
  // A count of 3 covers only Int(5). bytesUsed is 2 + 3 = 5, so the trailing 0xAA is left over and
  // UsesExactly fails.
  const Bytes data = Cat({U16(3), Int(5), {0xAA}});
  const DecompiledFormula result = DecompileFormula(FormulaBytes{data}, kBiff8, {}, nullptr);
  ASSERT_TRUE(result.decoded);
  EXPECT_EQ(result.bytesUsed, 5u);
  EXPECT_FALSE(result.UsesExactly(data.size()));
}

TEST(FormulaDecompiler, StringsContinueAfterARecordBoundary) {
  // "abcdeé": four 1-byte characters in the record, then a CONTINUE body whose fresh option
  // byte switches to 2-byte characters. The token count covers that option byte too.
  const Bytes tokens = Cat({{0x17, 6, 0x00, 'a', 'b', 'c', 'd'}, {0x01}, U16('e'), U16(0x00E9)});
  const Bytes data = Cat({U16(static_cast<uint16_t>(tokens.size())), tokens});
  // The boundary at offset 9 is the 2-byte count plus 7 token bytes (0x17, count, option, "abcd").
  // The byte there is the CONTINUE's fresh option byte, 0x01, which switches to two-byte
  // characters.
  const std::size_t boundary[] = {2 + 7};
  const DecompiledFormula result =
      DecompileFormula(FormulaBytes{data, boundary}, kBiff8, {}, nullptr);
  ASSERT_TRUE(result.decoded);
  EXPECT_EQ(result.text, "=\"abcde\xC3\xA9\"");
  EXPECT_TRUE(result.UsesExactly(data.size()));

  // Without the boundary the option byte would be read as a character, and what is left of
  // the tokens is no formula.
  EXPECT_FALSE(DecompileFormula(FormulaBytes{data}, kBiff8, {}, nullptr).decoded);

  // A string whose characters run out with the last record body fails.
  const Bytes cut = Cat({U16(7), {0x17, 6, 0x00, 'a', 'b', 'c', 'd'}});
  // Here the boundary is the end of the data: the string asks for 6 characters, only 4 follow, and
  // no later record body exists.
  const std::size_t endBoundary[] = {cut.size()};
  EXPECT_FALSE(DecompileFormula(FormulaBytes{cut, endBoundary}, kBiff8, {}, nullptr).decoded);
}

// Every proper prefix of a decodable case's bytes, in a buffer of exactly that size (a read
// past it is caught by the address sanitizer), is undecodable: each case needs all its bytes.
TEST(FormulaDecompiler, TruncatedStreamsNeverReadPastTheirBytes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const Bytes data = WithCount(c);
    // Sizes run from 0 to one short of the full data. Undecodable cases may decode a prefix, but
    // no case may report more bytes used than it was given.
    for (std::size_t size = 0; size < data.size(); ++size) {
      // The exact-size heap buffer lets the address sanitizer catch any read one byte past the
      // prefix.
      const auto prefix = std::make_unique<uint8_t[]>(size);
      if (size > 0) std::memcpy(prefix.get(), data.data(), size);
      const DecompiledFormula result = Decompile({prefix.get(), size}, c);
      if (c.expected != nullptr) {
        EXPECT_FALSE(result.decoded) << size << ": " << result.text;
      }
      EXPECT_LE(result.bytesUsed, size);
    }
  }
}

TEST(FormulaDecompiler, RandomBytesNeverCrash) {
  // A fixed seed makes every run use the same 20000 streams.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  const int kVersions[] = {kBiff3, kBiff4, kBiff5, kBiff7, kBiff8};
  int decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes data(static_cast<std::size_t>(length(random)) + 2);
    for (uint8_t& b : data) b = static_cast<uint8_t>(byte(random));
    // The count is capped at the bytes actually present and kept under 48, so the count may claim
    // less than the data holds but never more.
    const uint16_t count =
        static_cast<uint16_t>(std::min<std::size_t>(data.size() - 2, byte(random) % 48));
    data[0] = static_cast<uint8_t>(count);
    data[1] = 0;
    // The boundary at half the data also drives the CONTINUE handling, with base cell {7,3} for
    // offset tokens. The versions cycle through all five.
    const std::size_t boundary[] = {data.size() / 2};
    const DecompiledFormula result =
        DecompileFormula(FormulaBytes{data, boundary}, kVersions[round % 5], {7, 3}, &Workbook());
    EXPECT_LE(result.bytesUsed, data.size());
    if (result.decoded) {
      ++decoded;
      EXPECT_EQ(result.text.front(), '=');
    }
  }
  EXPECT_GT(decoded, 0);  // the stream is random enough to decode now and then
}

// Nesting as deep as the token count allows is rendered without recursion.
TEST(FormulaDecompiler, DeepNestingIsNoProblem) {
  // 30000 paren tokens plus the 3-byte Int give a count of 30003, which still fits the 16-bit
  // count field.
  constexpr std::size_t kDepth = 30000;
  Bytes tokens = Int(1);
  tokens.insert(tokens.end(), kDepth, 0x15);
  const Bytes data = Cat({U16(static_cast<uint16_t>(tokens.size())), tokens});
  const DecompiledFormula result = DecompileFormula(FormulaBytes{data}, kBiff8, {}, nullptr);
  ASSERT_TRUE(result.decoded);
  EXPECT_EQ(result.text, "=" + std::string(kDepth, '(') + "1" + std::string(kDepth, ')'));
}

}  // namespace
}  // namespace kendor
