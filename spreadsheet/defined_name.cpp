// defined_name.cpp -- checks a defined name against the application's rules.
#include "defined_name.h"

#include <algorithm>
#include <array>

#include "formula/reference.h"
#include "kendor/unicode.h"
#include "utf8.h"

namespace kendor::spreadsheet::detail {
namespace {

// The names the application gives a meaning of its own, as it stores them.
constexpr std::array<std::string_view, 14> kBuiltInNames = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

// Compares only the first prefix.size() bytes, using EqualIgnoringCase; text shorter than the
// prefix never matches.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The checks run in this order and the first failure is returned, so empty or invalid UTF-8 text
// is reported before its length. Length is measured with Utf16Length against
// kMaxDefinedNameLength, not in bytes.
std::optional<std::string> DefinedNameProblem(std::string_view name) {
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (name.empty()) return "A name cannot be empty.";
  if (!IsValidUtf8(name)) return "The name is not valid UTF-8 text.";
  if (Utf16Length(name) > kMaxDefinedNameLength) {
    return "The name " + quoted + " is longer than 255 characters.";
  }
  // Only the first byte is tested for a valid start.
  if (!formula::IsNameStart(name.front())) {
    return "The name " + quoted + " must begin with a letter, \"_\" or \"\\\".";
  }
  // Each byte is tested on its own, so a multibyte character passes only if IsNameChar accepts
  // every one of its bytes.
  if (!std::all_of(name.begin(), name.end(), formula::IsNameChar)) {
    return "The name " + quoted + " may hold only letters, digits, \".\", \"_\", \"\\\" and \"?\".";
  }
  // The reference and boolean test runs last, so it sees only names already made of valid
  // characters.
  if (formula::ReadsAsReferenceOrBoolean(name)) {
    return "The name " + quoted + " reads as a cell reference or a boolean.";
  }
  return std::nullopt;
}

// The prefix is stripped at most once, in any case, and the table's own spelling is returned:
// "_XLNM.print_area" and "Print_Area" both give "Print_Area".
std::optional<std::string_view> BuiltInName(std::string_view name) {
  if (StartsWithIgnoringCase(name, kBuiltInNamePrefix))
    name.remove_prefix(kBuiltInNamePrefix.size());
  for (const std::string_view builtIn : kBuiltInNames) {
    if (EqualIgnoringCase(builtIn, name)) return builtIn;
  }
  return std::nullopt;
}

}  // namespace kendor::spreadsheet::detail
