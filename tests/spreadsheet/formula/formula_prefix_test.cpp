// formula_prefix_test.cpp -- formulas written with their sheet and workbook prefixes looked up in
// the workbook that holds them: renamed sheets take their new names, unknown ones become #REF!.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "formula.h"

namespace kendor::formula {
namespace {

// Sheets "Data", "Old Name" (now "New Name"), "Bad:Name" (now "Sheet3"), "History" (now
// "Sheet4"); one workbook link, written [1] in the source and [1] now, and a source's [3] now [2].
class TableLookup : public PrefixLookup {
 public:
  std::optional<std::string> SheetName(std::string_view sheet) const override {
    return Find(sheets_, sheet);
  }
  std::optional<std::string> BookName(std::string_view book) const override {
    return Find(books_, book);
  }

 private:
  static std::optional<std::string> Find(const std::map<std::string, std::string>& table,
                                         std::string_view key) {
    const auto found = table.find(std::string(key));
    if (found == table.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::string, std::string> sheets_ = {
      {"Data", "Data"}, {"Old Name", "New Name"}, {"Bad:Name", "Sheet3"}, {"History", "Sheet4"}};
  std::map<std::string, std::string> books_ = {{"1", "1"}, {"3", "2"}};
};

struct PrefixCase {
  const char* text;
  const char* written;
};

const PrefixCase kCases[] = {
    // no prefix, known sheets
    {"A1+1", "A1+1"},
    {"Data!A1", "Data!A1"},
    {"SUM(Data!$A$1:B2)", "SUM(Data!$A$1:B2)"},
    {"Data!A:C", "Data!A:C"},
    {"Data!1:3", "Data!1:3"},
    // renamed sheets take their new names, quoted as they need
    {"'Old Name'!A1*2", "'New Name'!A1*2"},
    {"History!A1+1", "Sheet4!A1+1"},
    {"SUM('Bad:Name'!A1)", "SUM(Sheet3!A1)"},
    {"SUM(Bad:Name!A1)", "SUM(Sheet3!A1)"},  // unquoted, it reads as a 3-D range
    // 3-D references need both ends
    {"SUM(Data:History!B2)", "SUM(Data:Sheet4!B2)"},
    {"SUM(Data:Gone!B2)", "SUM(#REF!)"},
    {"SUM(Gone:Data!B2)", "SUM(#REF!)"},
    // unknown sheets: the whole reference becomes #REF!
    {"Gone!A1+Data!A1", "#REF!+Data!A1"},
    {"SUM(Gone!A1:B2,1)", "SUM(#REF!,1)"},
    {"'Never There'!$C$1", "#REF!"},
    // names with a sheet
    {"Data!Total+1", "Data!Total+1"},
    {"'Old Name'!Total", "'New Name'!Total"},
    {"Gone!Total", "#REF!"},
    // other workbooks: with a link renumbered, without one #REF!
    {"[1]Sheet1!A1", "[1]Sheet1!A1"},
    {"[1]!Rate*2", "[1]!Rate*2"},
    {"[3]Uses!$C$1", "[2]Uses!$C$1"},
    {"'[3]My Sheet'!A1", "'[2]My Sheet'!A1"},
    {"[2]Sheet1!A1+1", "#REF!+1"},
    {"[2]!Rate", "#REF!"},
    {"SUM([1]Sheet1!A1,[4]Sheet1!A1)", "SUM([1]Sheet1!A1,#REF!)"},
};

TEST(FormulaPrefixTest, PrefixesAreLookedUpInTheHoldingWorkbook) {
  const TableLookup lookup;
  for (const PrefixCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const ParseResult parsed = ParseFormula(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error.message;
    const std::string written = FormulaTextWithPrefixes(*parsed.formula, lookup);
    EXPECT_EQ(written, c.written);
    // What is written is itself a formula of the language.
    EXPECT_TRUE(ParseFormula(written).ok());
  }
}

}  // namespace
}  // namespace kendor::formula
