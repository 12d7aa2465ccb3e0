// formula.h -- the spreadsheet application's A1 formula language: parsing, canonical text,
// shifting.
//
// A formula is parsed once into a syntax tree; the tree gives back canonical text (function
// names and references upper-cased, whitespace reduced to the intersection operator) and the
// text of the same formula copied to another cell. Parsing refuses what the application
// refuses: syntax errors, references beyond the sheet, text longer than kMaxFormulaLength,
// nesting deeper than kMaxNestingDepth, calls with more than kMaxArguments arguments, calls of a
// built-in function (function_table.h) with fewer or more arguments than it takes, and
// macro-sheet functions such as GET.CELL in a worksheet cell.
//
// Language notes:
// - Error literals: the seven classic ones (#NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!,
//   #N/A), in any letter case. #GETTING_DATA is refused: it is a cell state shown while data
//   arrives, not a constant a formula can hold. Sheet1!#REF! reads as #REF!.
// - Whitespace (space, tab, CR, LF) may stand around any token; between two operands it is
//   the intersection operator and comes back as one space, elsewhere it is dropped.
// - Word-like text of one to three letters and digits is a cell reference and must be on the
//   sheet (XFE1 and A0 are refused, not taken as names); a letter run followed by '(' is a
//   function call (LOG10(2)); four or more letters with digits make a name (ABCD1).
// - The reference operators (':', intersection, and ',' inside parentheses) need references,
//   names or calls on both sides; A1:B2 written as two cells is one area, corners in order.
// - Numbers come back as the shortest text that reads as the same double (1.50 -> 1.5,
//   1e5 -> 100000, 1.5E+20); parentheses are kept as written.
// - Sheet names are quoted when they need it ('My Sheet'!A1, 'A1'!B2); external workbooks as
//   [1]Sheet1!A1 and [1]!Name. Structured table references (Table1[Col]) are refused.
// - Built-in functions come back under the name the file format stores: the functions added
//   after 2007 with their "_xlfn." prefix whether the text had it or not (CONCAT ->
//   _xlfn.CONCAT, SORT -> _xlfn._xlws.SORT), the others without it (_xlfn.SUMIFS -> SUMIFS).
//   Unknown names (user-defined and add-in functions) are kept; the lower-case markers _xlfn.,
//   _xlws., _xludf., _xll. and _xlpm. stay lower case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kendor/a1_address.h"

namespace kendor::formula {

inline constexpr int32_t kMaxRows = kSheetRows;
inline constexpr int32_t kMaxColumns = kSheetColumns;
// Longest formula text, in UTF-16 code units, as the application counts it.
inline constexpr std::size_t kMaxFormulaLength = 8192;
// Deepest nesting of parentheses, function calls, array constants and unary operators.
inline constexpr int kMaxNestingDepth = 64;
// Most arguments one function call may have.
inline constexpr int kMaxArguments = 255;
// Longest string constant, in UTF-16 code units.
inline constexpr std::size_t kMaxStringLength = 255;
// Longest function, defined-name or sheet name.
inline constexpr std::size_t kMaxNameLength = 255;

// Why a formula was refused; the message says it for people.
enum class ParseErrorKind : uint8_t {
  kSyntax,            // not a formula of the language
  kOutsideSheet,      // a row beyond kMaxRows or a column beyond kMaxColumns (XFD)
  kTooLong,           // more than kMaxFormulaLength code units
  kTooDeep,           // nesting deeper than kMaxNestingDepth
  kTooManyArguments,  // more arguments than the function takes, or than kMaxArguments
  kTooFewArguments,   // fewer arguments than the built-in function needs
  kMacroFunction,     // a macro-sheet function (GET.CELL) where only worksheet functions stand
  kValueOutOfRange,   // a number that is not a finite double, a string or name too long
  kInvalidText,       // not valid UTF-8
  // Valid here, but the file format being written has no way to store it (a function BIFF8
  // has no number for, a name the workbook does not define).
  kUnknownToFormat,
};

struct ParseError {
  std::size_t offset = 0;  // byte offset in the parsed text where the problem was found
  std::string message;
  ParseErrorKind kind = ParseErrorKind::kSyntax;
};

// A parsed formula (syntax tree). Copyable and movable; a moved-from Formula may only be
// assigned to or destroyed.
class Formula {
 public:
  struct Impl;

  Formula(const Formula& other);
  Formula(Formula&& other) noexcept;
  Formula& operator=(const Formula& other);
  Formula& operator=(Formula&& other) noexcept;
  ~Formula();

  // The tree; for this library's own functions.
  const Impl& impl() const { return *impl_; }

 private:
  friend class Parser;
  explicit Formula(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct ParseResult {
  std::optional<Formula> formula;
  ParseError error;
  bool ok() const { return formula.has_value(); }
};

// Where a formula stands: a worksheet cell takes worksheet functions only; a defined name also
// takes the macro-sheet functions (GET.CELL, EVALUATE).
enum class FormulaPlace : uint8_t { kCell, kDefinedName };

// Parses A1 formula text without the leading '=' (UTF-8).
ParseResult ParseFormula(std::string_view text, FormulaPlace place = FormulaPlace::kCell);

// Canonical text of a parsed formula, without '='.
std::string FormulaText(const Formula& formula);

// Text of the formula as it reads when copied rowDelta rows down and columnDelta columns right:
// relative row/column parts move, absolute ones stay; a reference pushed off the sheet becomes
// #REF!.
std::string ShiftFormula(const Formula& formula, int32_t rowDelta, int32_t columnDelta);

// Where the sheets and workbooks a formula names are found in the workbook that holds it.
class PrefixLookup {
 public:
  virtual ~PrefixLookup() = default;
  // The name a sheet of this workbook is written under now; nullopt when it has no such sheet.
  virtual std::optional<std::string> SheetName(std::string_view sheet) const = 0;
  // The text between '[' and ']' for a workbook it links to; nullopt when it has no such link.
  virtual std::optional<std::string> BookName(std::string_view book) const = 0;
};

// Canonical text with every sheet and workbook prefix looked up: a known sheet is written under
// the name the lookup gives, and a reference or name whose sheet (either end of a 3-D
// reference) or workbook the lookup does not know becomes #REF! as a whole, as when the sheet
// is deleted. A 3-D prefix whose two ends joined with ':' name one sheet ('Bad:Name'!A1) is
// that sheet. Sheet names inside a linked workbook are kept as written.
std::string FormulaTextWithPrefixes(const Formula& formula, const PrefixLookup& lookup);

// The syntax tree as nested prefix notation, e.g. "(+ 1 (* A1 2))"; for diagnostics and tests.
std::string FormulaTree(const Formula& formula);

}  // namespace kendor::formula
