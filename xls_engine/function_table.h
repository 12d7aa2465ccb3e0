// function_table.h -- the built-in functions of the BIFF formats by their function number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kendor {

// Function numbers run from 0 to kFunctionCount - 1; numbers the formats never assigned have
// an empty name.
inline constexpr uint16_t kFunctionCount = 381;
// The pseudo-function of add-in and user-defined calls: its first operand names the function.
inline constexpr uint16_t kAddInFunction = 255;

struct BuiltinFunction {
  // As the spreadsheet application spells it (ERROR.TYPE, GET.CELL); empty when unassigned.
  std::string_view name;
  // The argument count a fixed-count call (tFunc) takes; none for functions that only appear
  // with an explicit count (tFuncVar).
  std::optional<uint8_t> fixedArgumentCount;
};

// The function with that number; an empty name for unassigned numbers and for kFunctionCount
// and above.
BuiltinFunction FunctionInfo(uint16_t index);

}  // namespace kendor
