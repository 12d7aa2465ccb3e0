// sheet_name_test.cpp -- the worksheet name rules; a refused name keeps the old one.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
#include "kendor/spreadsheet/case_folding.h"

namespace kendor::spreadsheet {
namespace {

// One name to try on sheet 1, and whether SetName must accept it.
struct NameCase {
  std::string name;
  bool accepted;
};

class SheetName : public testing::TestWithParam<NameCase> {};

// A second sheet is added first so that its default name, "Sheet2", is taken. A refused name must
// leave sheet 1 as "Sheet1". Names clash ignoring case, so "sheet2" is refused, while "Sheet1" and
// "sheet1" are accepted because they match only the sheet's own name.
TEST_P(SheetName, IsAcceptedOrRefusedKeepingTheOldName) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.Worksheets().Add(&workbook.ActiveSheet());  // "Sheet2" is taken
  Worksheet& sheet = workbook.Worksheets().Item(1);
  if (GetParam().accepted) {
    EXPECT_NO_THROW(sheet.SetName(GetParam().name));
    EXPECT_EQ(sheet.Name(), GetParam().name);
  } else {
    EXPECT_THROW(sheet.SetName(GetParam().name), SpreadsheetError);
    EXPECT_EQ(sheet.Name(), "Sheet1");
  }
}

// The 31/32 pair sets the length limit. An apostrophe is refused only at either end, so "it's"
// passes. "History" is refused in any case while "History2" is accepted, so that rule covers only
// the whole name.
INSTANTIATE_TEST_SUITE_P(
    Rules, SheetName,
    testing::Values(NameCase{"Data", true}, NameCase{"A", true},
                    NameCase{std::string(31, 'x'), true}, NameCase{std::string(32, 'x'), false},
                    // 31 characters of two bytes each: length counts characters, not bytes.
                    NameCase{[] {
                               std::string s;
                               for (int i = 0; i < 31; ++i) s += "\xC3\xA9";
                               return s;
                             }(),
                             true},
                    NameCase{"", false}, NameCase{"a:b", false}, NameCase{"a\\b", false},
                    NameCase{"a/b", false}, NameCase{"a?b", false}, NameCase{"a*b", false},
                    NameCase{"a[b", false}, NameCase{"a]b", false}, NameCase{"'quoted", false},
                    NameCase{"quoted'", false}, NameCase{"it's", true}, NameCase{"History", false},
                    NameCase{"HISTORY", false}, NameCase{"History2", true},
                    NameCase{"sheet2", false}, NameCase{"Sheet1", true}, NameCase{"sheet1", true},
                    NameCase{"tab\there", false}, NameCase{"\xFF\xFE", false},
                    NameCase{"Übersicht 2024 (März)", true}));

// Pairs that are one name to the application: every alphabet that has case, and the letters
// whose folding is not a plain capital-to-small step (final sigma, title-case digraphs).
struct SameNamePair {
  // Two spellings that the workbook must take as the same sheet name.
  const char* first;
  const char* second;
};

class SheetNameUniqueness : public testing::TestWithParam<SameNamePair> {};

// The second sheet must refuse the second spelling and keep "Sheet2". CaseFolded must also map
// both spellings to one string, which ties the clash to that folding.
TEST_P(SheetNameUniqueness, IgnoresCaseAcrossUnicode) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.ActiveSheet().SetName(GetParam().first);
  Worksheet& second = workbook.Worksheets().Add(&workbook.ActiveSheet());
  EXPECT_THROW(second.SetName(GetParam().second), SpreadsheetError);
  EXPECT_EQ(second.Name(), "Sheet2");
  EXPECT_EQ(CaseFolded(GetParam().first), CaseFolded(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Pairs, SheetNameUniqueness,
                         testing::Values(SameNamePair{"Übersicht", "übersicht"},
                                         SameNamePair{"Übersicht", "ÜBERSICHT"},
                                         SameNamePair{"Ґрунт", "ґрунт"}, SameNamePair{"Ά", "ά"},
                                         SameNamePair{"Ạ", "ạ"}, SameNamePair{"Ａ", "ａ"},
                                         SameNamePair{"Σ", "ς"}, SameNamePair{"ǅ", "Ǆ"},
                                         SameNamePair{"Ŀ", "ŀ"}, SameNamePair{"Ǳ", "ǲ"},
                                         SameNamePair{"Ꙁ", "ꙁ"}, SameNamePair{"𐐀", "𐐨"}));

TEST(SheetNameUniqueness, DifferentLettersStayDifferentNames) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.ActiveSheet().SetName("Straße");
  Worksheet& second = workbook.Worksheets().Add(&workbook.ActiveSheet());
  for (const char* name : {"Strasse", "Σ1", "I\xCC\x87"})
    EXPECT_NO_THROW(second.SetName(name)) << name;
  EXPECT_NE(CaseFolded("ı"), CaseFolded("I"));
}

}  // namespace
}  // namespace kendor::spreadsheet
