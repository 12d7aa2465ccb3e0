// cell_reference.cpp -- parsing and writing A1 cell references.
#include "cell_reference.h"

#include <algorithm>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet::detail {

// Takes an optional "$" before the letters and before the digits, with letters in either case. For
// example, "$b$7" gives row 7, column 2, and "AA1" gives column 1 * 26 + 1 = 27. Any trailing text
// gives nothing.
std::optional<CellPosition> ParseCellReference(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '$') ++pos;
  int64_t column = 0;
  const std::size_t lettersStart = pos;
  // At most four letters are read, which keeps the column far from overflow. A fifth letter stops
  // the loop and is then rejected as a missing digit.
  while (pos < text.size() && pos - lettersStart < 4) {
    const char c = text[pos];
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + (c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + (c - 'a' + 1);
    } else {
      break;
    }
    ++pos;
  }
  if (pos == lettersStart || column > kMaxColumns) return std::nullopt;
  if (pos < text.size() && text[pos] == '$') ++pos;
  int64_t row = 0;
  const std::size_t digitsStart = pos;
  // Eight digits at most keep the row within int64 before the range check.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - digitsStart < 8) {
    row = row * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == digitsStart || pos != text.size() || row < 1 || row > kMaxRows) return std::nullopt;
  return CellPosition{static_cast<int32_t>(row), static_cast<int32_t>(column)};
}

// Bijective base 26 with no zero digit. For 28, (27 % 26) = 1 gives "B", then 27 / 26 = 1 gives
// "A", and the reversed result is "AB". Zero or a negative column gives an empty string.
std::string ColumnLetters(int32_t column) {
  std::string letters;
  while (column > 0) {
    const int32_t digit = (column - 1) % 26;
    letters.push_back(static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::string CellAddress(int32_t row, int32_t column) {
  return ColumnLetters(column) + std::to_string(row);
}

}  // namespace kendor::spreadsheet::detail
