// a1_address.cpp -- reading and writing A1 cell addresses.
#include "kendor/a1_address.h"

#include <charconv>

namespace kendor {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the first position at or after pos whose character fails the predicate, or text.size().
// An empty run hands pos back unchanged, which ParseA1Cell then sees as an empty substring.
std::size_t SkipWhile(std::string_view text, std::size_t pos, bool (*predicate)(char)) {
  while (pos < text.size() && predicate(text[pos])) ++pos;
  return pos;
}

// Consumes at most one '$' at pos. The result says whether it was there, and ParseA1Cell stores it
// as the absolute flag of the part that follows.
bool SkipDollar(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '$') return false;
  ++pos;
  return true;
}

}  // namespace

int32_t ColumnNumber(std::string_view letters) {
  int32_t number = 0;
  for (char c : letters) {
    // Upper and lower case give the same digit, from 1 to 26. This is base 26 with no zero digit,
    // so "AA" is 1*26+1 = 27 and "ab" is 1*26+2 = 28.
    const int32_t digit = (c >= 'a' ? c - 'a' : c - 'A') + 1;
    number = number * 26 + digit;
    // Returning as soon as the number passes the last column keeps a long run of letters from
    // overflowing int32. "XFE" is 24*676+6*26+5 = 16385 and returns here.
    if (number > kSheetColumns) return kSheetColumns + 1;
  }
  return number;
}

int32_t RowNumber(std::string_view digits) {
  int32_t number = 0;
  for (char c : digits) {
    number = number * 10 + (c - '0');
    // The same cap applies to rows. "0" or "00" gives 0, which ParseA1Cell rejects through its row
    // < 1 test.
    if (number > kSheetRows) return kSheetRows + 1;
  }
  return number;
}

std::optional<A1Cell> ParseA1Cell(std::string_view text) {
  A1Cell cell;
  std::size_t pos = 0;
  cell.columnAbsolute = SkipDollar(text, pos);
  const std::size_t lettersStart = pos;
  pos = SkipWhile(text, pos, IsAsciiLetter);
  const std::string_view letters = text.substr(lettersStart, pos - lettersStart);
  cell.rowAbsolute = SkipDollar(text, pos);
  const std::size_t digitsStart = pos;
  pos = SkipWhile(text, pos, IsDigit);
  const std::string_view digits = text.substr(digitsStart, pos - digitsStart);
  // Letters must come first, digits last, and nothing may follow them. "2B", "B2x", "$" and "B$"
  // all fail here, and so does "$$B2", because only one '$' is skipped before the letters.
  if (letters.empty() || digits.empty() || pos != text.size()) return std::nullopt;
  cell.column = ColumnNumber(letters);
  cell.row = RowNumber(digits);
  // The column can't be 0 because letters is not empty, so only its upper bound is tested. "A0"
  // fails on the row.
  if (cell.column > kSheetColumns || cell.row < 1 || cell.row > kSheetRows) return std::nullopt;
  return cell;
}

void AppendColumnLetters(std::string& out, int32_t column) {
  char letters[8];
  int count = 0;
  // Each step takes the last letter as (number-1)%26 and moves on to (number-1)/26. For 28 that
  // gives 'B', then 'A' from 1, pushed back in reverse as "AB". A column of 0 or less gives no
  // letters, and at most eight letters are kept.
  for (int32_t number = column; number > 0 && count < 8; number = (number - 1) / 26)
    letters[count++] = static_cast<char>('A' + (number - 1) % 26);
  while (count > 0) out.push_back(letters[--count]);
}

std::string ColumnLetters(int32_t column) {
  std::string letters;
  AppendColumnLetters(letters, column);
  return letters;
}

void AppendA1Cell(std::string& out, int32_t row, int32_t column) {
  AppendColumnLetters(out, column);
  char digits[16];
  // to_chars writes no terminating NUL, so the append runs only up to result.ptr. Sixteen chars
  // hold any int32, sign included.
  const auto result = std::to_chars(digits, digits + sizeof digits, row);
  out.append(digits, result.ptr);
}

std::string A1CellText(int32_t row, int32_t column) {
  std::string text;
  AppendA1Cell(text, row, column);
  return text;
}

}  // namespace kendor
