// a1_address.h -- A1 cell addresses: the one place that reads and writes column letters and
// row numbers. Rows and columns here are 1-based, as the addresses spell them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kendor {

// The grid of a worksheet: the rows and columns an address may name.
inline constexpr int32_t kSheetRows = 1048576;
inline constexpr int32_t kSheetColumns = 16384;  // XFD

// The column that ASCII letters name ("A" 1, "Z" 26, "AA" 27), either case; past the sheet's
// last column the number stops at kSheetColumns + 1, so a long run of letters stays outside.
// The text must hold letters only.
int32_t ColumnNumber(std::string_view letters);
// The row that ASCII digits name, stopping at kSheetRows + 1 in the same way.
int32_t RowNumber(std::string_view digits);

struct A1Cell {
  int32_t row = 0;
  int32_t column = 0;
  bool rowAbsolute = false;     // "$" before the digits
  bool columnAbsolute = false;  // "$" before the letters
};

// "B2", "$B$2", "b2": the whole text one cell of the sheet's grid, else nothing.
std::optional<A1Cell> ParseA1Cell(std::string_view text);

// "A", "Z", "AA", ... for a column from 1 to kSheetColumns.
void AppendColumnLetters(std::string& out, int32_t column);
std::string ColumnLetters(int32_t column);
// "B2" for row 2, column 2: a relative address.
void AppendA1Cell(std::string& out, int32_t row, int32_t column);
std::string A1CellText(int32_t row, int32_t column);

}  // namespace kendor
