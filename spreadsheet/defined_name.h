// defined_name.h -- the application's rules for defined names and its built-in names.
#ifndef KENDOR_SPREADSHEET_DEFINED_NAME_H
#define KENDOR_SPREADSHEET_DEFINED_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

inline constexpr std::size_t kMaxDefinedNameLength = 255;

// Why the text cannot be a defined name, or nothing when it can (uniqueness aside): 1 to 255
// characters; a letter, "_" or "\" first, then letters, digits, ".", "_", "\" or "?"; nothing
// that reads as an A1 or R1C1 reference or as a boolean.
std::optional<std::string> DefinedNameProblem(std::string_view name);

// The stored spelling of a built-in name ("Print_Area"), given with or without the "_xlnm."
// prefix files carry and in any letter case; nothing for other names.
std::optional<std::string_view> BuiltInName(std::string_view name);

// The prefix a file gives built-in names: "_xlnm.Print_Area".
inline constexpr std::string_view kBuiltInNamePrefix = "_xlnm.";

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_DEFINED_NAME_H
