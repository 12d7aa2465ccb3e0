// number_format.h -- number format codes: the validator, the table of codes a workbook uses
// and the built-in styles' codes.
#ifndef KENDOR_SPREADSHEET_NUMBER_FORMAT_H
#define KENDOR_SPREADSHEET_NUMBER_FORMAT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kendor::spreadsheet::detail {

inline constexpr std::string_view kGeneralFormat = "General";
inline constexpr std::string_view kTextFormat = "@";
inline constexpr std::size_t kMaxNumberFormatLength = 255;

// Why the code is not a valid format code, or nothing when it is. Codes are checked section by
// section: quoted text, \ escapes, _ and * with their character, [colour], [condition],
// [elapsed time] and [$locale] brackets, digit placeholders, exponents, date and time tokens,
// AM/PM, @ and the literal characters the application shows without quoting.
std::optional<std::string> NumberFormatProblem(std::string_view code);

// The code as stored: "" and any spelling of "general" become "General".
std::string NormaliseNumberFormat(std::string_view code);

// Distinct format codes of one workbook, by small id; id 0 is "General".
class FormatTable {
 public:
  static constexpr uint32_t kGeneralId = 0;

  FormatTable();
  // The id of a normalised, validated code, adding it when new.
  uint32_t Intern(std::string_view code);
  const std::string& Code(uint32_t id) const { return codes_[id]; }
  uint32_t Count() const { return static_cast<uint32_t>(codes_.size()); }

 private:
  std::vector<std::string> codes_;
  std::unordered_map<std::string, uint32_t> ids_;
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_NUMBER_FORMAT_H
