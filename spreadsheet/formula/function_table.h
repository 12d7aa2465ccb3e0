// function_table.h -- the application's built-in functions: one table for the formula parser, the
// legacy decompiler and any writer of binary formulas.
//
// The first kFunctionCount entries are the functions of the BIFF formats by their function number;
// after them come the functions the BIFF numbering never assigned (those of 2007 and later, which
// binary files store as add-in calls by name). Each function has the argument counts the
// application accepts, the place it may stand and the prefix the file format stores its name with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kendor::formula {

// Function numbers run from 0 to kFunctionCount - 1; numbers the formats never assigned have
// an empty name.
inline constexpr uint16_t kFunctionCount = 381;
// The pseudo-function of add-in and user-defined calls: its first operand names the function.
inline constexpr uint16_t kAddInFunction = 255;

enum class FunctionKind : uint8_t {
  kWorksheet,  // stands anywhere a formula can
  // Only in defined names and on macro sheets (GET.CELL, EVALUATE, the command equivalents);
  // SERIES only in chart series. A worksheet cell refuses them.
  kMacroSheet,
};

struct BuiltinFunction {
  // As the spreadsheet application spells it, without the file format's prefix (ERROR.TYPE,
  // GET.CELL, STDEV.S); empty when unassigned.
  std::string_view name;
  // What the file format puts before the name: "_xlfn." for the functions added after 2007
  // ("_xlfn._xlws." for SORT and FILTER), empty for the others.
  std::string_view storedPrefix;
  // The BIFF function number; none for the functions binary files call by name (add-in calls).
  std::optional<uint16_t> number;
  // The argument count a fixed-count call (tFunc) takes; none for functions that only appear
  // with an explicit count (tFuncVar) and for those without a function number.
  std::optional<uint8_t> fixedArgumentCount;
  uint8_t minArguments = 0;
  uint8_t maxArguments = 0;
  FunctionKind kind = FunctionKind::kWorksheet;
  // The operand classes a binary formula gives the call: its return class, then each
  // argument's, the last one repeating: 'R' reference, 'V' value, 'A' array, 'O' the class the
  // call itself has (IF and CHOOSE hand an argument on as their result). Empty for a function
  // of values that gives a value.
  std::string_view operandClasses;
};

// The class binary formulas give the call's result, and the class they expect of its argument
// at a 0-based position ('R', 'V', 'A', or 'O' for the call's own class).
char ReturnClass(const BuiltinFunction& function);
char ArgumentClass(const BuiltinFunction& function, std::size_t argument);

// The function with that number; an empty name for unassigned numbers and for kFunctionCount
// and above.
BuiltinFunction FunctionInfo(uint16_t index);

// Every built-in function: the numbered ones by number, then the others; no unassigned numbers
// and not the add-in pseudo-function.
std::vector<BuiltinFunction> AllFunctions();

// The built-in function of that name (ASCII letters in any case, without "_xlfn."), if any. The
// add-in pseudo-function is not one.
std::optional<BuiltinFunction> FindFunction(std::string_view name);

}  // namespace kendor::formula
