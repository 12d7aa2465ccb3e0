// prefix_lookup.cpp -- sheet names, aliases and workbook links for formulas' prefixes.
#include "prefix_lookup.h"

#include "kendor/spreadsheet/case_folding.h"

namespace kendor::spreadsheet::detail {

WorkbookPrefixLookup::WorkbookPrefixLookup(const Workbook& workbook) {
  const Worksheets& sheets = workbook.Worksheets();
  for (int32_t i = 1; i <= sheets.Count(); ++i) {
    sheets_.emplace(CaseFolded(sheets.Item(i).Name()), sheets.Item(i).Name());
  }
  // After every name: an alias never takes a name another sheet has now.
  for (int32_t i = 1; i <= sheets.Count(); ++i) {
    for (const std::string& alias : sheets.Item(i).Aliases())
      sheets_.emplace(CaseFolded(alias), sheets.Item(i).Name());
  }
  const auto& links = workbook.ExternalLinks();
  for (std::size_t i = 0; i < links.size(); ++i)
    books_.emplace(links[i].book, std::to_string(i + 1));
}

std::optional<std::string> WorkbookPrefixLookup::SheetName(std::string_view sheet) const {
  const auto found = sheets_.find(CaseFolded(sheet));
  if (found == sheets_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> WorkbookPrefixLookup::BookName(std::string_view book) const {
  const auto found = books_.find(std::string(book));
  if (found == books_.end()) return std::nullopt;
  return found->second;
}

std::string_view TextWithCurrentPrefixes(std::string_view text, const WorkbookPrefixLookup& lookup,
                                         formula::FormulaPlace place, std::string& scratch) {
  if (text.find('!') == std::string_view::npos) return text;
  const formula::ParseResult parsed = formula::ParseFormula(text, place);
  // The model holds only formulas the language took; anything else is left as it is.
  if (!parsed.ok()) return text;
  scratch = formula::FormulaTextWithPrefixes(*parsed.formula, lookup);
  return scratch;
}

}  // namespace kendor::spreadsheet::detail
