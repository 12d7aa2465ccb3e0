// cell_reference.h -- A1 cell references as the Range member takes them.
#ifndef KENDOR_SPREADSHEET_CELL_REFERENCE_H
#define KENDOR_SPREADSHEET_CELL_REFERENCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

// 1-based row and column.
struct CellPosition {
  int32_t row = 0;
  int32_t column = 0;
};

// "B7", "$B$7", "b7" inside the sheet's limits; nothing for anything else.
std::optional<CellPosition> ParseCellReference(std::string_view text);
// 1 → "A", 27 → "AA".
std::string ColumnLetters(int32_t column);
std::string CellAddress(int32_t row, int32_t column);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_CELL_REFERENCE_H
