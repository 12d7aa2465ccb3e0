// utf8.h -- case-insensitive comparison of UTF-8 names (validity and length: kendor/unicode.h).
#ifndef KENDOR_SPREADSHEET_UTF8_H
#define KENDOR_SPREADSHEET_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

// Unicode simple case folding of one code point (ICU), for case-insensitive comparisons of
// names.
char32_t FoldCase(char32_t c);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_UTF8_H
