// defined_names_test.cpp -- the rules for defined names, their scopes and their formulas.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

struct NameCase {
  std::string name;
  bool accepted;
};

class DefinedNameRules : public testing::TestWithParam<NameCase> {};

// Accepted names must be stored as exactly one entry with the spelling given. Refused names must
// throw SpreadsheetError and leave Count() at 0, so a refusal may not leave a partly added name
// behind. The formula is the same valid one in every case, so only the name decides.
TEST_P(DefinedNameRules, AreAcceptedOrRefusedLeavingNoName) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Names& names = workbook.Names();
  if (GetParam().accepted) {
    EXPECT_NO_THROW(names.Add(GetParam().name, "=Sheet1!$A$1"));
    // ASSERT rather than EXPECT ends the case before Item(1) is read when nothing was stored. Item
    // here takes a 1-based index.
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.Item(1).Name(), GetParam().name);
  } else {
    EXPECT_THROW(names.Add(GetParam().name, "=Sheet1!$A$1"), SpreadsheetError);
    EXPECT_EQ(names.Count(), 0);
  }
}

// The cases expect "ABCD1" to pass but "XFE1" and "XFD1048577" to be refused, so a name of letters
// and digits that looks like an address is refused even past the sheet's edge. "ABCD1" differs in
// having four letters. Length is capped at 255 characters (255 passes, 256 fails). TRUE and FALSE
// are refused in any case, while "True1" passes. The R1C1 cases show that "R" and "C" alone, or
// followed by digits, are refused, yet "Rate" and "RC1x" pass.
INSTANTIATE_TEST_SUITE_P(
    Rules, DefinedNameRules,
    testing::Values(NameCase{"Total", true}, NameCase{"_tax", true}, NameCase{"\\path", true},
                    NameCase{"a.b_c\\d?e", true}, NameCase{"Rate2024", true},
                    NameCase{"ABCD1", true}, NameCase{"XFE1", false}, NameCase{"A0", false},
                    NameCase{"Umsatz_März", true}, NameCase{std::string(255, 'n'), true},
                    NameCase{std::string(256, 'n'), false}, NameCase{"", false},
                    NameCase{"1st", false}, NameCase{".dot", false}, NameCase{"?q", false},
                    NameCase{"two words", false}, NameCase{"a-b", false}, NameCase{"a$b", false},
                    NameCase{"Sheet1!x", false},
                    // A1 references, on the sheet or beyond its edge.
                    NameCase{"A1", false}, NameCase{"ab12", false}, NameCase{"XFD1048576", false},
                    NameCase{"XFD1048577", false},
                    // R1C1 references.
                    NameCase{"R", false}, NameCase{"c", false}, NameCase{"RC", false},
                    NameCase{"R1C1", false}, NameCase{"r12", false}, NameCase{"C3", false},
                    NameCase{"Rate", true}, NameCase{"RC1x", true},
                    // Booleans.
                    NameCase{"TRUE", false}, NameCase{"false", false}, NameCase{"True1", true},
                    NameCase{"\xFF\xFE", false}));

// Two names with the same scope clash when they differ only in case: "TOTAL" fails after "Total".
// A sheet-scoped "total" may sit beside the workbook's "Total", but a second one on the same sheet
// fails.
TEST(DefinedNames, AreUniqueWithinTheirScopeIgnoringCase) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& first = workbook.ActiveSheet();
  Worksheet& second = workbook.Worksheets().Add(&first);
  Names& names = workbook.Names();
  names.Add("Total", "=Sheet1!$A$1");
  EXPECT_THROW(names.Add("TOTAL", "=Sheet1!$B$1"), SpreadsheetError);
  names.Add("total", "=Sheet1!$A$2", true, &first);
  EXPECT_THROW(names.Add("Total", "=Sheet1!$A$3", true, &first), SpreadsheetError);
  names.Add("Total", "=Sheet2!$A$1", false, &second);
  ASSERT_EQ(names.Count(), 3);
  // With no sheet given, Item finds the workbook-scoped name even though two sheet-scoped names
  // share its spelling. The lookup also ignores case.
  EXPECT_EQ(names.Item("tOtAl").RefersTo(), "=Sheet1!$A$1");
  EXPECT_EQ(names.Item("Total", &first).RefersTo(), "=Sheet1!$A$2");
  EXPECT_EQ(names.Item("Total", &second).Scope(), &second);
  EXPECT_FALSE(names.Item("Total", &second).Visible());
  EXPECT_TRUE(names.Item(1).Visible());
  EXPECT_THROW(names.Item("Missing"), SpreadsheetError);
  // Only three names exist, so index 4 is past Count() and Item throws instead of returning a
  // name.
  EXPECT_THROW(names.Item(4), SpreadsheetError);
}

// A leading "_xlnm." is dropped for known built-in names, and a known built-in name is stored in
// its own spelling whatever case was typed. For example, "_FILTERDATABASE" is stored as
// "_FilterDatabase".
TEST(DefinedNames, BuiltInNamesKeepTheirStoredSpelling) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  Names& names = workbook.Names();
  names.Add("_xlnm.Print_Area", "=Sheet1!$A$1:$C$9", true, &sheet);
  names.Add("_FILTERDATABASE", "=Sheet1!$A$1:$C$9", false, &sheet);
  names.Add("Print_Titles", "=Sheet1!$1:$1", true, &sheet);
  EXPECT_EQ(names.Item(1).Name(), "Print_Area");
  EXPECT_TRUE(names.Item(1).IsBuiltIn());
  EXPECT_EQ(names.Item(2).Name(), "_FilterDatabase");
  EXPECT_EQ(names.Item(3).Name(), "Print_Titles");
  // Comparing addresses checks that the lookup returns the stored object itself. The lowercase,
  // unprefixed spelling finds the name added with "_xlnm.".
  EXPECT_EQ(&names.Item("print_area", &sheet), &names.Item(1));
  EXPECT_THROW(names.Add("Print_Area", "=Sheet1!$A$1", true, &sheet), SpreadsheetError);
  // An unknown "_xlnm." name is an ordinary one.
  names.Add("_xlnm.Mine", "=1");
  EXPECT_FALSE(names.Item(4).IsBuiltIn());
  EXPECT_EQ(names.Item(4).Name(), "_xlnm.Mine");
}

// Pairs a RefersTo input with the text Names must store for it.
struct FormulaCase {
  std::string refersTo;
  std::string stored;  // empty: refused
};

class DefinedNameFormulas : public testing::TestWithParam<FormulaCase> {};

// RefersTo is checked like a cell formula: it must start with "=", and its sheets must exist in
// this workbook. "=Sheet9!$A$1" fails, but "=Sheet9!#REF!" is kept as "=#REF!". Cell letters are
// upper-cased while the sheet prefix keeps its typed case. External references such as "[1]" are
// refused here. Macro-sheet functions are taken, but their argument counts are still enforced.
TEST_P(DefinedNameFormulas, AreCheckedLikeCellFormulas) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  // The added sheet is the target of the quoted and 3-D cases. Its name holds a space, so the
  // stored text quotes it.
  workbook.Worksheets().Add(&workbook.ActiveSheet()).SetName("My Data");
  Names& names = workbook.Names();
  if (GetParam().stored.empty()) {
    EXPECT_THROW(names.Add("N", GetParam().refersTo), SpreadsheetError);
    EXPECT_EQ(names.Count(), 0);
  } else {
    names.Add("N", GetParam().refersTo);
    EXPECT_EQ(names.Item("N").RefersTo(), GetParam().stored);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, DefinedNameFormulas,
    testing::Values(FormulaCase{"=sheet1!$a$1:$b$3", "=sheet1!$A$1:$B$3"},
                    FormulaCase{"='My Data'!$A:$A", "='My Data'!$A:$A"},
                    FormulaCase{"=Sheet1:'My Data'!$B$2", "=Sheet1:'My Data'!$B$2"},
                    FormulaCase{"=0.175", "=0.175"}, FormulaCase{"=\"text\"", "=\"text\""},
                    FormulaCase{"=#REF!", "=#REF!"}, FormulaCase{"=Sheet9!#REF!", "=#REF!"},
                    FormulaCase{"=SUM(Sheet1!$A$1:$A$3)*Rate", "=SUM(Sheet1!$A$1:$A$3)*Rate"},
                    FormulaCase{"=Sheet9!$A$1", ""}, FormulaCase{"=Sheet1:Sheet9!$A$1", ""},
                    FormulaCase{"=[1]Sheet1!$A$1", ""}, FormulaCase{"=SUM(", ""},
                    FormulaCase{"=XFE1", ""}, FormulaCase{"Sheet1!$A$1", ""}, FormulaCase{"", ""},
                    // Macro-sheet functions live in names (not in cells); counts still hold.
                    FormulaCase{"=GET.CELL(63,Sheet1!$A$1)", "=GET.CELL(63,Sheet1!$A$1)"},
                    FormulaCase{"=EVALUATE(\"1+1\")", "=EVALUATE(\"1+1\")"},
                    FormulaCase{"=GET.CELL()", ""}, FormulaCase{"=FLOOR(1.2,1,2)", ""}));

// No defined name exists in this workbook, yet both formulas are taken and read back unchanged, so
// a cell formula may name a defined name that is not yet defined.
TEST(DefinedNames, CellFormulasUseNames) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Range("B1").SetFormula("=SUM(Total)");
  sheet.Range("B2").SetFormula("=Total*Rate_2.5");
  EXPECT_EQ(sheet.Range("B1").Formula(), "=SUM(Total)");
  EXPECT_EQ(sheet.Range("B2").Formula(), "=Total*Rate_2.5");
}

}  // namespace
}  // namespace kendor::spreadsheet
