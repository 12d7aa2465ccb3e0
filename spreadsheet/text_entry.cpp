// text_entry.cpp -- converts entered text into numbers, booleans, errors, dates or formulas.
#include "text_entry.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

namespace kendor::spreadsheet::detail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the space character is trimmed; a tab or other whitespace is kept.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counting the year from March puts the leap day at the year's end, so January and February
  // belong to the previous year.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days since 1 March: month 3 gives 0, month 1 gives (153*10+2)/5 = 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097
  // + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly count digits at pos.
std::optional<int> ReadDigits(std::string_view text, std::size_t pos, std::size_t count) {
  // Also guards the index into text, so callers may ask for digits past the end of short text and
  // just get nothing.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsDigit(text[pos + i])) return std::nullopt;
    value = value * 10 + (text[pos + i] - '0');
  }
  return value;
}

// [+|-] digits (with , in groups of three) [. digits] [E [+|-] digits] [%]
std::optional<NumberEntry> ReadNumber(std::string_view text) {
  std::string plain;
  std::size_t pos = 0;
  // A '+' is dropped because std::from_chars does not accept a leading plus sign.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') plain.push_back('-');
    ++pos;
  }
  std::size_t integerDigits = 0;
  std::size_t groupDigits = 0;
  bool grouped = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (IsDigit(c)) {
      plain.push_back(c);
      ++integerDigits;
      ++groupDigits;
    } else if (c == ',') {
      // A separator follows one to three digits (first group) or exactly three.
      if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3)) return std::nullopt;
      grouped = true;
      groupDigits = 0;
    } else {
      break;
    }
  }
  // The last group must also have three digits, so "1,23" is refused.
  if (grouped && groupDigits != 3) return std::nullopt;
  std::size_t fractionDigits = 0;
  bool hasPoint = false;
  if (pos < text.size() && text[pos] == '.') {
    hasPoint = true;
    plain.push_back('.');
    for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) {
      plain.push_back(text[pos]);
      ++fractionDigits;
    }
  }
  // Needs a digit on at least one side of the point, so "." or "-" alone stays text.
  if (integerDigits + fractionDigits == 0) return std::nullopt;
  bool hasExponent = false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    hasExponent = true;
    plain.push_back('e');
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) plain.push_back(text[pos++]);
    const std::size_t exponentStart = pos;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) plain.push_back(text[pos]);
    if (pos == exponentStart) return std::nullopt;
  }
  bool percent = false;
  if (pos < text.size() && text[pos] == '%') {
    percent = true;
    ++pos;
  }
  if (pos != text.size()) return std::nullopt;
  if (hasPoint && fractionDigits == 0 && integerDigits == 0) return std::nullopt;

  NumberEntry entry;
  // plain holds the number without separators or '%': "1,234.5%" gives "1234.5".
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), entry.value);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(entry.value)) {
    return std::nullopt;  // too large: stays text, as the application keeps it
  }
  // The percent format wins over exponent and grouping: "5%" gives 0.05 with "0%", "5.5%" gives
  // 0.055 with "0.00%".
  if (percent) {
    entry.value /= 100;
    entry.numberFormat = fractionDigits > 0 ? "0.00%" : "0%";
  } else if (hasExponent) {
    entry.numberFormat = "0.00E+00";
  } else if (grouped) {
    entry.numberFormat = fractionDigits > 0 ? "#,##0.00" : "#,##0";
  }
  return entry;
}

}  // namespace

// YYYY-MM-DD, optionally followed by T or a space and hh:mm[:ss[.fff]].
std::optional<NumberEntry> ReadIsoDate(std::string_view text, bool date1904) {
  const auto year = ReadDigits(text, 0, 4);
  const auto month = ReadDigits(text, 5, 2);
  const auto day = ReadDigits(text, 8, 2);
  // The day read needs ten characters and is tested first, so text[4] and text[7] are in range
  // when reached.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto serial = DateSerial(*year, *month, *day, date1904);
  if (!serial) return std::nullopt;
  NumberEntry entry{*serial, "yyyy-mm-dd"};
  if (text.size() == 10) return entry;
  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
  const auto hour = ReadDigits(text, 11, 2);
  const auto minute = ReadDigits(text, 14, 2);
  // The minute read needs sixteen characters, so text[13] is in range once it succeeds.
  if (!hour || !minute || text[13] != ':' || *hour > 23 || *minute > 59) return std::nullopt;
  double seconds = 0;
  std::size_t pos = 16;
  entry.numberFormat = "yyyy-mm-dd hh:mm";
  if (pos < text.size() && text[pos] == ':') {
    const auto wholeSeconds = ReadDigits(text, pos + 1, 2);
    if (!wholeSeconds || *wholeSeconds > 59) return std::nullopt;
    seconds = *wholeSeconds;
    pos += 3;
    if (pos < text.size() && text[pos] == '.') {
      const std::size_t fractionStart = pos + 1;
      for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) {
      }
      if (pos == fractionStart) return std::nullopt;
      double fraction = 0;
      const std::string digits =
          "0." + std::string(text.substr(fractionStart, pos - fractionStart));
      // Parsing "0." plus the digits turns "07.25" into 7 + 0.25 seconds, whatever the number of
      // digits.
      std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
      seconds += fraction;
    }
    entry.numberFormat = "yyyy-mm-dd hh:mm:ss";
  }
  // Anything left over, such as a trailing "Z", rejects the whole entry.
  if (pos != text.size()) return std::nullopt;
  // The time becomes a fraction of a day: 12:00 adds 43200 / 86400 = 0.5.
  entry.value += (*hour * 3600.0 + *minute * 60.0 + seconds) / 86400.0;
  return entry;
}

std::optional<double> DateSerial(int year, int month, int day, bool date1904) {
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(year, month, day);
  if (date1904) {
    // The 1904 system counts 1904-01-01 as 0, so dates from 1900 to 1903 give a negative serial
    // and are refused.
    const int64_t serial = days - DaysFromCivil(1904, 1, 1);
    if (serial < 0) return std::nullopt;
    return static_cast<double>(serial);
  }
  // The 1900 system counts 1900-01-01 as 1 and has a 29 February 1900 (serial 60).
  int64_t serial = days - DaysFromCivil(1899, 12, 31);
  // 1900-02-28 stays 59, while 1900-03-01 is 60 days on and becomes 61, leaving 60 to the
  // nonexistent 29 February.
  if (serial >= 60) ++serial;
  return static_cast<double>(serial);
}

TextEntry ConvertEnteredText(std::string_view text, bool date1904) {
  TextEntry entry;
  if (text.empty()) return entry;
  // The apostrophe keeps the rest as text even when it looks like a number, a formula or TRUE.
  if (text.front() == '\'') {
    entry.value = Variant(text.substr(1));
    return entry;
  }
  if (text.front() == '=') {
    entry.formula = std::string(text.substr(1));
    return entry;
  }
  // The size picks which literal to compare; case is ignored, so "true" and "False" convert too.
  if ((text.size() == 4 && EqualIgnoringCase(text, "TRUE")) ||
      (text.size() == 5 && EqualIgnoringCase(text, "FALSE"))) {
    entry.value = Variant(text.size() == 4);
    return entry;
  }
  if (const auto error = ParseErrorText(text)) {
    entry.value = Variant(*error);
    return entry;
  }
  // Spaces are trimmed only for numbers and dates; text that converts to neither keeps them.
  const std::string_view trimmed = TrimSpaces(text);
  auto number = ReadNumber(trimmed);
  // A date is tried only when the number fails; "2024-01-05" fails as a number because the '-'
  // after 2024 leaves text unread.
  if (!number) number = ReadIsoDate(trimmed, date1904);
  if (number) {
    entry.value = Variant(number->value);
    entry.numberFormat = std::move(number->numberFormat);
    return entry;
  }
  entry.value = Variant(text);
  return entry;
}

}  // namespace kendor::spreadsheet::detail
