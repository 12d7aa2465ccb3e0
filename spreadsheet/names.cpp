// names.cpp -- the workbook's defined names: the rules a name and its formula must pass.
#include <algorithm>

#include "defined_name.h"
#include "formula/formula.h"
#include "formula/formula_tree.h"
#include "kendor/spreadsheet/application.h"
#include "prefix_lookup.h"
#include "utf8.h"

namespace kendor::spreadsheet {
namespace {

// Wraps text in double quotes for the error messages below; quotes inside the text are left as
// they are.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A name's formula is not moved with the sheets, so every sheet it names must be one of this
// workbook's (by name or alias) and every other workbook one it links to; the saved workbook
// writes them as the workbook calls them then.
void CheckPrefixesKnown(const formula::Formula& parsed, const Workbook& workbook,
                        std::string_view refersTo) {
  // A formula that names no sheet or workbook needs no lookup, so the lookup over the workbook is
  // not built.
  if (parsed.impl().prefixes.empty()) return;
  const detail::WorkbookPrefixLookup lookup(workbook);
  for (const formula::SheetPrefix& prefix : parsed.impl().prefixes) {
    // A prefix passes when it resolves to one of this workbook's sheets, aliases or linked
    // workbooks; the first that does not resolve throws, and later prefixes are not examined.
    if (formula::ResolvePrefix(prefix, lookup)) continue;
    // A prefix with a book part is reported as a missing link, not as a missing sheet.
    if (!prefix.book.empty()) {
      throw SpreadsheetError(SpreadsheetError::Kind::kFormula,
                             "The formula " + Quoted(refersTo) + " refers to another workbook ([" +
                                 prefix.book + "]), which this workbook has no link to.");
    }
    // A 3-D prefix shows both ends joined by a colon, as "Sheet1:Sheet3"; a single sheet shows
    // alone.
    const std::string sheets =
        prefix.firstSheet + (prefix.lastSheet.empty() ? "" : ":" + prefix.lastSheet);
    throw SpreadsheetError(SpreadsheetError::Kind::kFormula,
                           "The formula " + Quoted(refersTo) +
                               " refers to a sheet the workbook does not have: " + Quoted(sheets) +
                               ".");
  }
}

}  // namespace

// Indexes are 1-based: with 3 names, Item(1) to Item(3) are found and Item(0) or Item(4) throw a
// usage error.
const DefinedName& Names::Item(int32_t index) const {
  if (index < 1 || index > Count()) {
    throw SpreadsheetError("Names(" + std::to_string(index) + "): the workbook has " +
                           std::to_string(Count()) + " name(s).");
  }
  return *names_[static_cast<std::size_t>(index) - 1];
}

const DefinedName& Names::Item(std::string_view name, const Worksheet* scope) const {
  if (const DefinedName* found = Find(name, scope)) return *found;
  throw SpreadsheetError("The workbook has no name " + Quoted(name) +
                         (scope != nullptr ? " on sheet " + Quoted(scope->Name()) : "") + ".");
}

// A built-in name may be given in another spelling, which BuiltInName maps to the stored one, so
// the search compares against that. Scopes must match by pointer: a workbook-level name (null
// scope) is not found when a sheet is asked for, and the reverse. The first match in insertion
// order wins.
const DefinedName* Names::Find(std::string_view name, const Worksheet* scope) const {
  const auto builtIn = detail::BuiltInName(name);
  const std::string_view wanted = builtIn ? *builtIn : name;
  for (const auto& defined : names_) {
    if (defined->Scope() == scope && detail::EqualIgnoringCase(defined->Name(), wanted)) {
      return defined.get();
    }
  }
  return nullptr;
}

std::string Names::CheckedFormula(std::string_view refersTo) const {
  // The '=' is required and stripped before parsing; an empty text is refused by the same message.
  if (refersTo.empty() || refersTo.front() != '=') {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kFormula,
        "A name refers to a formula, which begins with \"=\": " + Quoted(refersTo) + ".");
  }
  const std::string_view body = refersTo.substr(1);
  // Macro-sheet functions (GET.CELL, EVALUATE) are for names; cells refuse them.
  formula::ParseResult result = formula::ParseFormula(body, formula::FormulaPlace::kDefinedName);
  if (!result.ok()) {
    // The parser's offset is 0-based within the body; +2 makes it 1-based within refersTo, which
    // includes the '='. An error at body offset 0 is reported at character 2.
    throw SpreadsheetError(SpreadsheetError::Kind::kFormula,
                           "The formula " + Quoted(refersTo) + " was refused at character " +
                               std::to_string(result.error.offset + 2) + ": " +
                               result.error.message);
  }
  // Prefixes are checked only after the syntax passes, so a syntax error is reported first.
  CheckPrefixesKnown(*result.formula, *workbook_, refersTo);
  // The stored text is rebuilt from the parsed formula, not copied from the caller's text.
  return formula::FormulaText(*result.formula);
}

const DefinedName& Names::Add(std::string_view name, std::string_view refersTo, bool visible,
                              const Worksheet* scope) {
  const auto builtIn = detail::BuiltInName(name);
  const std::string stored(builtIn ? *builtIn : name);
  // A built-in name is stored under its mapped spelling and does not go through
  // DefinedNameProblem.
  if (!builtIn) {
    if (auto problem = detail::DefinedNameProblem(name))
      throw SpreadsheetError(SpreadsheetError::Kind::kName, *problem);
  }
  // The scope sheet must belong to this workbook, because Find compares scopes by pointer.
  if (scope != nullptr && &scope->Parent() != workbook_) {
    throw SpreadsheetError("Names.Add: the sheet of the name " + Quoted(name) +
                           " belongs to another workbook.");
  }
  // Duplicates are looked for under the stored spelling and the same scope, so one name can exist
  // once at workbook level and once per sheet.
  if (Find(stored, scope) != nullptr) {
    throw SpreadsheetError(
        SpreadsheetError::Kind::kName,
        "The " + (scope != nullptr ? "sheet " + Quoted(scope->Name()) : "workbook") +
            " already has a name " + Quoted(stored) + " (names are compared ignoring case).");
  }
  // Every refusal happens before the push_back, so a failed Add leaves the list and the workbook's
  // changed mark untouched.
  std::string formula = CheckedFormula(refersTo);
  names_.push_back(std::unique_ptr<DefinedName>(
      new DefinedName(stored, std::move(formula), visible, scope, builtIn.has_value())));
  workbook_->MarkChanged();
  // The reference points at the heap object owned by the unique_ptr, so it stays valid as names_
  // grows.
  return *names_.back();
}

}  // namespace kendor::spreadsheet
