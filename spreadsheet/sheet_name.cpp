// sheet_name.cpp -- checks a worksheet name against the application's rules.
#include "sheet_name.h"

#include "kendor/unicode.h"
#include "utf8.h"

namespace kendor::spreadsheet::detail {

std::optional<std::string> SheetNameProblem(std::string_view name) {
  // Built once so each message below can quote the name.
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (name.empty()) return "A sheet name cannot be empty.";
  // Checked first so the length test below measures only well-formed text.
  if (!IsValidUtf8(name)) return "The sheet name is not valid UTF-8 text.";
  // The limit counts UTF-16 units, not bytes.
  if (Utf16Length(name) > kMaxSheetNameLength) {
    return "The sheet name " + quoted + " is longer than 31 characters.";
  }
  // Bytes, not code points, are tested: every byte of a multibyte UTF-8 character is 0x80 or
  // above, so only ASCII characters can match.
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) {
      return "The sheet name " + quoted + " contains a control character.";
    }
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) {
      return "The sheet name " + quoted + " contains '" + std::string(1, c) +
             "'; names cannot contain : \\ / ? * [ or ].";
    }
  }
  // front() and back() are in range because empty names were rejected first.
  if (name.front() == '\'' || name.back() == '\'') {
    return "The sheet name " + quoted + " begins or ends with an apostrophe.";
  }
  // Case is ignored, so "HISTORY" is refused as well.
  if (EqualIgnoringCase(name, "History")) {
    return "\"History\" is a name the application reserves.";
  }
  return std::nullopt;
}

}  // namespace kendor::spreadsheet::detail
