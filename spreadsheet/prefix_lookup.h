// prefix_lookup.h -- the sheets and linked workbooks formulas may name, as the workbook calls
// them now: one lookup for the defined names' checks and for the package writer.
#ifndef KENDOR_SPREADSHEET_PREFIX_LOOKUP_H
#define KENDOR_SPREADSHEET_PREFIX_LOOKUP_H

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formula/formula.h"
#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet::detail {

// Sheets by name or alias, ignoring case (a sheet's own name wins over another's alias); linked
// workbooks by the book text their formulas used, giving their position among the links.
class WorkbookPrefixLookup : public formula::PrefixLookup {
 public:
  explicit WorkbookPrefixLookup(const Workbook& workbook);
  std::optional<std::string> SheetName(std::string_view sheet) const override;
  std::optional<std::string> BookName(std::string_view book) const override;

 private:
  std::unordered_map<std::string, std::string> sheets_;  // case-folded name or alias -> name
  std::unordered_map<std::string, std::string> books_;   // book text -> "1", "2", ...
};

// The formula text (without '=') with its prefixes looked up, kept in `scratch`; text without
// '!' holds no prefix and comes back as it is, without being parsed again or copied.
std::string_view TextWithCurrentPrefixes(std::string_view text, const WorkbookPrefixLookup& lookup,
                                         formula::FormulaPlace place, std::string& scratch);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_PREFIX_LOOKUP_H
