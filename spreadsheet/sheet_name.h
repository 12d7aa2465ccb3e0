// sheet_name.h -- the application's rules for worksheet names.
#ifndef KENDOR_SPREADSHEET_SHEET_NAME_H
#define KENDOR_SPREADSHEET_SHEET_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

inline constexpr std::size_t kMaxSheetNameLength = 31;

// Why the name cannot be a sheet name, or nothing when it can (uniqueness aside).
std::optional<std::string> SheetNameProblem(std::string_view name);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_SHEET_NAME_H
