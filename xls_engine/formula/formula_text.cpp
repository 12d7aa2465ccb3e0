// formula_text.cpp -- operand spelling for decompiled formulas.
#include "formula_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "kendor/a1_address.h"
#include "kendor/cell_errors.h"
#include "kendor/unicode.h"

namespace kendor::xls_formula {
namespace {

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so names in other scripts pass the
// character tests below one byte at a time.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// One to three letters and then digits: the application would read the name as a cell.
bool LooksLikeCell(std::string_view name) {
  std::size_t letters = 0;
  while (letters < name.size() && IsAsciiLetter(name[letters])) ++letters;
  // A name with no letters, more than three letters, or nothing after its letters is no cell. So
  // "AB12" is a cell, while "ABCD1", "ABC" and "A1B" are not.
  if (letters == 0 || letters > 3 || letters == name.size()) return false;
  for (std::size_t i = letters; i < name.size(); ++i) {
    if (!IsDigit(name[i])) return false;
  }
  return true;
}

// A plain name is written without quotes. It starts with a letter, '_' or a non-ASCII byte, and
// holds only those, digits and '.'. It also must not read as a cell, so "Sheet1" (five letters) is
// plain while "B3" and "Sheet 2" get quoted.
bool IsPlainSheetName(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if (!IsAsciiLetter(first) && first != '_' && !IsNonAscii(first)) return false;
  for (char c : name) {
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '.' && !IsNonAscii(c)) return false;
  }
  return !LooksLikeCell(name);
}

// Doubles each occurrence of the quote character, so "It's" with '\'' becomes "It''s".
void AppendDoublingQuotes(std::string& out, std::string_view text, char quote) {
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
}

// The code points of 0x80-0x9F in Windows-1252; the five unassigned bytes keep their C1
// control code points, as the system conversion does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string CellRefText(uint8_t column, uint16_t row, bool columnRelative, bool rowRelative) {
  std::string text;
  if (!columnRelative) text += '$';
  AppendColumnLetters(text, int32_t{column} + 1);
  if (!rowRelative) text += '$';
  // The row is widened before one is added, so row 65535 is written as 65536.
  text += std::to_string(uint32_t{row} + 1);
  return text;
}

std::string_view BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

std::optional<std::string_view> ErrorText(uint8_t code) {
  const std::optional<std::size_t> index = ErrorIndexOfCode(code);
  if (!index) return std::nullopt;
  return kErrorLiterals[*index];
}

std::optional<std::string> NumberText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Negative zero also compares equal to zero, so it is written "0" rather than "-0".
  if (value == 0) return "0";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // The exponent as the application writes it: "E", its sign, no leading zeros (1E-5).
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    text[e] = 'E';
    // Skips the "e" and the sign that to_chars writes before its exponent. The loop keeps at least
    // one digit, so "1e-05" becomes "1E-5" and "1e+300" stays "1E+300".
    const std::size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return text;
}

std::string QuotedString(std::string_view text) {
  std::string quoted = "\"";
  AppendDoublingQuotes(quoted, text, '"');
  quoted += '"';
  return quoted;
}

std::string SheetPrefix(const SheetSpan& sheets) {
  // A span whose last sheet is empty, or repeats the first, is written as one sheet.
  const bool range = !sheets.lastSheet.empty() && sheets.lastSheet != sheets.firstSheet;
  const bool plain =
      IsPlainSheetName(sheets.firstSheet) && (!range || IsPlainSheetName(sheets.lastSheet));
  std::string prefix;
  // One pair of quotes encloses the workbook and both sheet names. A non-empty workbook "2" with
  // sheet "Data" gives "[2]Data!", and a sheet name that needs quotes gives "'[2]My Data'!".
  if (!plain) prefix += '\'';
  if (!sheets.workbook.empty()) prefix += "[" + sheets.workbook + "]";
  AppendDoublingQuotes(prefix, sheets.firstSheet, '\'');
  if (range) {
    prefix += ':';
    AppendDoublingQuotes(prefix, sheets.lastSheet, '\'');
  }
  if (!plain) prefix += '\'';
  prefix += '!';
  return prefix;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes 0x80-0x9F go through the table (0x85 reads entry 5); every other byte becomes the
    // code point of the same value.
    AppendUtf8(text, byte >= 0x80 && byte < 0xA0 ? char32_t{kWindows1252High[byte - 0x80]}
                                                 : char32_t{byte});
  }
  return text;
}

}  // namespace kendor::xls_formula
