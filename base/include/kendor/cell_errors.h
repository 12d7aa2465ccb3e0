// cell_errors.h -- the seven error values a cell or a formula can hold: how formulas and cells
// spell them, and the codes the binary workbook formats store for them. Both lists are in the
// order the application numbers the values (CellError, the formula tree's ErrorValue).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kendor {

inline constexpr std::array<std::string_view, 7> kErrorLiterals = {
    "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
inline constexpr std::array<uint8_t, 7> kErrorCodes = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
// What a reference to something lost becomes.
inline constexpr std::string_view kRefErrorLiteral = kErrorLiterals[3];

// The position in those lists of a stored error code; nothing for a code no error has.
constexpr std::optional<std::size_t> ErrorIndexOfCode(uint8_t code) {
  for (std::size_t i = 0; i < kErrorCodes.size(); ++i)
    if (kErrorCodes[i] == code) return i;
  return std::nullopt;
}

}  // namespace kendor
