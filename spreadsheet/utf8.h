// utf8.h -- the few UTF-8 facts the application checks: validity, UTF-16 length, code points.
#ifndef KENDOR_SPREADSHEET_UTF8_H
#define KENDOR_SPREADSHEET_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

// Well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Length in UTF-16 units, the unit the application's length limits count; text must be valid.
std::size_t Utf16Length(std::string_view text);
// A simple case fold for case-insensitive comparisons of names: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals map to their small letters.
char32_t FoldCase(char32_t c);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_UTF8_H
