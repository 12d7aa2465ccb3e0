// text_entry.h -- what the application makes of text entered into a cell.
#ifndef KENDOR_SPREADSHEET_TEXT_ENTRY_H
#define KENDOR_SPREADSHEET_TEXT_ENTRY_H

#include <optional>
#include <string>
#include <string_view>

#include "kendor/spreadsheet/variant.h"

namespace kendor::spreadsheet::detail {

struct TextEntry {
  // A formula: the text after the leading "=". Otherwise value holds the converted value.
  std::optional<std::string> formula;
  Variant value;
  // The format the application gives a cell formatted General for this entry ("0%" for
  // "5%", "yyyy-mm-dd" for a date...), or empty.
  std::string numberFormat;
};

// A number read from entered text, with the format the application gives a General cell for
// it ("0%", "yyyy-mm-dd"...) or none.
struct NumberEntry {
  double value = 0;
  std::string numberFormat;
};

// YYYY-MM-DD, optionally followed by T or a space and hh:mm[:ss[.fff]]: the serial number in
// the 1900 or 1904 date system with its date format; nothing for anything else.
std::optional<NumberEntry> ReadIsoDate(std::string_view text, bool date1904);

// Converts text entered into a cell not formatted as text: numbers (sign, decimals, exponent,
// thousands separators, a trailing %), TRUE/FALSE, the error literals, ISO 8601 dates and
// date-times, a leading apostrophe (text without it) and a leading "=" (a formula). The empty
// text empties the cell; everything else stays text.
TextEntry ConvertEnteredText(std::string_view text, bool date1904);

// The serial number of a date in the 1900 or 1904 date system, or nothing when the date lies
// outside the system (before 1900-01-01 or 1904-01-01, after 9999-12-31, or not a date).
std::optional<double> DateSerial(int year, int month, int day, bool date1904);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_TEXT_ENTRY_H
