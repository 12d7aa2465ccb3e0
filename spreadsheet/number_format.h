// number_format.h -- number format codes: the validator, the table of codes a workbook uses
// and the built-in styles' codes.
#ifndef KENDOR_SPREADSHEET_NUMBER_FORMAT_H
#define KENDOR_SPREADSHEET_NUMBER_FORMAT_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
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

// Distinct format codes of one workbook, by small id; id 0 is "General". The worksheets of one
// workbook may be filled from several threads at once, so every member may be called from any
// thread; the codes' order of arrival, and so their ids, then varies from run to run, which is
// why a save renumbers them first (Renumber).
class FormatTable {
 public:
  static constexpr uint32_t kGeneralId = 0;
  // Distinct codes a workbook may hold (a cell keeps its format's id in 16 bits); the
  // application it stands in for allows about 64,000 cell formats.
  static constexpr uint32_t kMaxFormats = 1u << 16;

  FormatTable();
  // The id of a normalised, validated code, adding it when new.
  uint32_t Intern(std::string_view code);
  // The id of a code as a caller spells it: normalised and validated once per distinct
  // spelling, then found again by one lookup. Throws SpreadsheetError for an invalid code.
  uint32_t InternChecked(std::string_view code);
  const std::string& Code(uint32_t id) const;
  // Whether the id is that of the text format "@".
  bool IsText(uint32_t id) const {
    return id != kGeneralId && id == textId_.load(std::memory_order_relaxed);
  }
  uint32_t Count() const;
  // Keeps only the codes `used` lists, in that order (General first as ever); `used` holds old
  // ids. Gives back the new id of each old id (kGeneralId for a dropped one).
  std::vector<uint32_t> Renumber(const std::vector<uint32_t>& used);

 private:
  uint32_t InternLocked(std::string_view code);

  mutable std::mutex mutex_;
  std::deque<std::string> codes_;  // a deque: a code's reference stays valid as codes are added
  std::unordered_map<std::string, uint32_t> ids_;
  // Looked up by string_view, so a code already met costs no copy.
  struct SpellingHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, uint32_t, SpellingHash, std::equal_to<>> checked_;
  std::atomic<uint32_t> textId_{kGeneralId};
};

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_NUMBER_FORMAT_H
