// case_folding.h -- when two names are the same name: sheet names, defined names and style
// names compare without regard to case across all of Unicode (simple case folding, so that
// "Ґрунт" and "ґрунт", "Σ" and "ς", "ǅ" and "Ǆ" are one name).
#ifndef KENDOR_SPREADSHEET_CASE_FOLDING_H
#define KENDOR_SPREADSHEET_CASE_FOLDING_H

#include <string>
#include <string_view>

namespace kendor::spreadsheet {

// The UTF-8 name with every code point case-folded; malformed bytes are kept as they are.
// Two names are the same name exactly when their folded forms are equal.
std::string CaseFolded(std::string_view name);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kendor::spreadsheet

#endif  // KENDOR_SPREADSHEET_CASE_FOLDING_H
