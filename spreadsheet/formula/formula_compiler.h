// formula_compiler.h -- parsed formulas to BIFF8 formula tokens, the reverse of the legacy
// engine's decompiler.
//
// The tokens are reverse Polish: constants, references and areas with their relative flags,
// 3-D references through the workbook's EXTERNSHEET entries, defined names through their NAME
// records, operators, parentheses, and calls by function number from the one function table
// (tFunc for a call with the fixed count the table gives, tFuncVar otherwise); functions without
// a number are called by name as add-in functions, as the format's writers store them. Each
// reference, name and call gets the operand class its place asks for, as the format's readers
// compute: reference where a function takes a reference (SUM's ranges), value under operators and
// value arguments, array in array formulas and array arguments. Array constants go to the extra
// data that follows the tokens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula.h"
#include "formula_tree.h"

namespace kendor::formula {

// BIFF8's sheet: 65,536 rows by 256 columns.
inline constexpr int32_t kLegacyRows = 65536;
inline constexpr int32_t kLegacyColumns = 256;
// Longest token array BIFF8 readers accept, in bytes, and most arguments of one call.
inline constexpr std::size_t kMaxLegacyTokenBytes = 1800;
inline constexpr int kMaxLegacyArguments = 30;

// Where the formula stands: it sets the class of the whole formula's result.
enum class CompiledPlace : uint8_t {
  kCell,   // FORMULA record: a value
  kArray,  // ARRAY record: an array; value arguments become arrays
  kName,   // NAME record: a reference
};

// The workbook's tables the tokens point into.
class CompileContext {
 public:
  virtual ~CompileContext() = default;
  // The EXTERNSHEET entry of a sheet prefix (a sheet, a range of sheets, or a sheet of a linked
  // workbook); nothing when the workbook has no such sheet or link.
  virtual std::optional<uint16_t> ExternSheetIndex(const SheetPrefix& prefix) const = 0;
  // The 1-based NAME record of a defined name: the sheet-level one of the formula's own sheet
  // when `sheet` is empty and there is one, else the workbook-level one; with `sheet`, the name
  // of that sheet. Nothing when there is none.
  virtual std::optional<uint16_t> NameIndex(std::string_view name,
                                            std::string_view sheet) const = 0;
  // A call of a function without a BIFF number (an add-in, a user-defined or a later
  // function, by the name the tree holds: "COMPLEX", "_xlfn.IFNA"): the EXTERNSHEET entry of
  // the add-in SUPBOOK and the 1-based EXTERNNAME that names the function. Nothing when the
  // workbook did not list it.
  struct AddInName {
    uint16_t externSheet;
    uint16_t externName;
  };
  virtual std::optional<AddInName> AddInFunction(std::string_view name) const = 0;
};

// The functions a formula calls by name: those without a BIFF function number, which BIFF8
// stores as add-in calls (tNameX of an EXTERNNAME, then tFuncVar 255).
std::vector<std::string> AddInCalls(const Formula& formula);
// False when the text surely calls no such function (a cheap look at the names before each
// '('), so that a writer parses only the formulas that may.
bool MayCallAddIn(std::string_view text);

struct CompiledFormula {
  std::string tokens;  // rgce
  std::string extra;   // rgcb: the array constants' elements
};

struct CompileResult {
  std::optional<CompiledFormula> formula;
  // Why the format cannot hold the formula: kOutsideSheet for a reference beyond 65,536 rows
  // or 256 columns, kUnknownToFormat for a name, sheet or add-in function the workbook's tables
  // do not list, kTooLong and kTooManyArguments for its size limits.
  ParseError error;
  bool ok() const { return formula.has_value(); }
};

CompileResult CompileFormula(const Formula& formula, CompiledPlace place,
                             const CompileContext& context);

}  // namespace kendor::formula
