// object_model_test.cpp -- application, workbooks, worksheets and ranges as the engines use them.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

// A fresh Application reports version 16.0, is not visible and makes one-sheet workbooks. It has
// no active workbook until one is added, so ActiveWorkbook throws.
TEST(Application, StartsHiddenAtVersion16WithOneSheetWorkbooks) {
  Application application;
  EXPECT_EQ(application.Version(), "16.0");
  EXPECT_FALSE(application.Visible());
  EXPECT_EQ(application.SheetsInNewWorkbook(), 1);
  EXPECT_THROW(application.ActiveWorkbook(), SpreadsheetError);
}

TEST(Application, AddUsesTheTemplateOrTheDefaultSheetCount) {
  Application application;
  // Add with no argument uses SheetsInNewWorkbook, here three sheets named Sheet1 to Sheet3. Add
  // with kWorksheetTemplate gives one sheet regardless. The workbook added last becomes active.
  application.SetSheetsInNewWorkbook(3);
  Workbook& plain = application.Workbooks().Add();
  EXPECT_EQ(plain.Worksheets().Count(), 3);
  EXPECT_EQ(plain.Worksheets().Item(1).Name(), "Sheet1");
  EXPECT_EQ(plain.Worksheets().Item(3).Name(), "Sheet3");
  Workbook& oneSheet = application.Workbooks().Add(kWorksheetTemplate);
  EXPECT_EQ(oneSheet.Worksheets().Count(), 1);
  EXPECT_EQ(&application.ActiveWorkbook(), &oneSheet);
  EXPECT_EQ(application.Workbooks().Count(), 2);
  // Any other template argument is refused. The sheet count must lie between 1 and 255, so 0 and
  // 256 both throw.
  EXPECT_THROW(application.Workbooks().Add(-4109), SpreadsheetError);
  EXPECT_THROW(application.SetSheetsInNewWorkbook(0), SpreadsheetError);
  EXPECT_THROW(application.SetSheetsInNewWorkbook(256), SpreadsheetError);
}

TEST(Application, RefusesWorkbooksAfterQuit) {
  Application application;
  application.Workbooks().Add();
  // After Quit the Workbooks collection itself throws, not only the adding of workbooks.
  application.Quit();
  EXPECT_THROW(application.Workbooks(), SpreadsheetError);
}

// ombrel's pattern: each sheet is added after the active one, so sheets come in creation order.
TEST(Worksheets, AddingAfterTheActiveSheetAppendsInOrder) {
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  for (int i = 0; i < 3; ++i) {
    // Passing the active sheet as the after-sheet puts the new sheet right behind it and makes it
    // active. The next pass therefore appends after it again.
    Worksheet& added = workbook.Worksheets().Add(&workbook.ActiveSheet());
    EXPECT_EQ(&workbook.ActiveSheet(), &added);
  }
  ASSERT_EQ(workbook.Worksheets().Count(), 4);
  // Names run Sheet1 to Sheet4, and Index is 1-based, matching Item(i).
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(workbook.Worksheets().Item(i).Name(), "Sheet" + std::to_string(i));
    EXPECT_EQ(workbook.Worksheets().Item(i).Index(), i);
  }
}

// tessary's pattern: add the missing sheets after the last one with a count, then take Item(k).
TEST(Worksheets, AddWithCountAfterTheLastSheet) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheets& sheets = workbook.Worksheets();
  // Item(Count()) is the last sheet. A count of 4 adds four sheets after it, giving five in all.
  sheets.Add(&sheets.Item(sheets.Count()), 4);
  ASSERT_EQ(sheets.Count(), 5);
  EXPECT_EQ(sheets.Item(5).Name(), "Sheet5");
  // Lookup by name ignores case.
  EXPECT_EQ(&sheets.Item("sheet3"), &sheets.Item(3));
  sheets.Item(2).SetName("Sheet9");
  // Sheet2 is free after the rename, yet the added sheet is named Sheet6. The default name does
  // not reuse the lowest free number.
  sheets.Add();  // before the active sheet, skipping names in use
  EXPECT_EQ(workbook.ActiveSheet().Name(), "Sheet6");
}

TEST(Worksheets, RefusesBadIndexesNamesAndCounts) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Workbook& other = application.Workbooks().Add();
  // Item is 1-based and bounded by Count: 0 and 2 both throw for a one-sheet workbook.
  EXPECT_THROW(workbook.Worksheets().Item(0), SpreadsheetError);
  EXPECT_THROW(workbook.Worksheets().Item(2), SpreadsheetError);
  EXPECT_THROW(workbook.Worksheets().Item("Missing"), SpreadsheetError);
  // A count of zero and an after-sheet from another workbook both throw. The Count check that
  // follows shows neither left a sheet behind.
  EXPECT_THROW(workbook.Worksheets().Add(nullptr, 0), SpreadsheetError);
  EXPECT_THROW(workbook.Worksheets().Add(&other.ActiveSheet()), SpreadsheetError);
  EXPECT_EQ(workbook.Worksheets().Count(), 1);
}

TEST(Workbook, SavedFollowsChanges) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  // A new workbook starts saved, and any cell write clears the flag. SetSaved(true) sets it back
  // without writing a file.
  EXPECT_TRUE(workbook.Saved());
  workbook.ActiveSheet().Cells(1, 1).SetValue(1.5);
  EXPECT_FALSE(workbook.Saved());
  workbook.SetSaved(true);
  EXPECT_TRUE(workbook.Saved());
}

// When last is given, the test calls the two-argument Range(first, last). The address is the
// expected normalised A1 text.
struct RangeCase {
  const char* first;
  const char* last;  // nullptr: Range(first)
  const char* address;
};

TEST(Worksheet, RangeReferences) {
  // Addresses come back upper-cased, with $ signs dropped and corners ordered, so c3:a1 reads
  // A1:C3. With two arguments the result is the rectangle bounding both, so AA1 with A1:B9 gives
  // A1:AA9.
  const RangeCase cases[] = {
      {"A1", nullptr, "A1"},       {"$B$7", nullptr, "B7"},
      {"c3:a1", nullptr, "A1:C3"}, {"XFD1048576", nullptr, "XFD1048576"},
      {"B2", "D4", "B2:D4"},       {"D4", "B2", "B2:D4"},
      {"AA1", "A1:B9", "A1:AA9"},
  };
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.first);
    const Range range = c.last ? sheet.Range(c.first, c.last) : sheet.Range(c.first);
    EXPECT_EQ(range.Address(), c.address);
  }
  // Refused text: empty, row 0, a column past XFD, a row past 1048576, the row before the column,
  // an incomplete second corner, a sheet prefix and an embedded space.
  for (const char* bad : {"", "A0", "XFE1", "A1048577", "1A", "A1:", "A1:B", "Sheet1!A1", "A 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(sheet.Range(bad), SpreadsheetError);
  }
  // Cells takes row then column, both 1-based, so (2,2) to (4,3) is B2:C4. Row 0 and values one
  // past kMaxColumns or kMaxRows throw.
  EXPECT_EQ(sheet.Range(sheet.Cells(2, 2), sheet.Cells(4, 3)).Address(), "B2:C4");
  EXPECT_THROW(sheet.Cells(0, 1), SpreadsheetError);
  EXPECT_THROW(sheet.Cells(1, kMaxColumns + 1), SpreadsheetError);
  EXPECT_THROW(sheet.Cells(kMaxRows + 1, 1), SpreadsheetError);
}

TEST(Range, ValuesOfEveryTypeRoundTrip) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  // One value of each Variant kind (empty, number, text, boolean and error), each written to its
  // own row and read back equal.
  const Variant values[] = {Variant(), Variant(-2.5), Variant("text"), Variant(true),
                            Variant(CellError::kDiv0)};
  int row = 1;
  for (const Variant& value : values) {
    sheet.Cells(row, 1).SetValue(value);
    EXPECT_EQ(sheet.Cells(row, 1).Value(), value) << row;
    ++row;
  }
  // A cell that was never written reads as empty.
  EXPECT_TRUE(sheet.Cells(100, 100).Value().IsEmpty());
  // A scalar set on a rectangle fills every cell, and Value2 of one cell reads it back. Value on a
  // multi-cell range throws.
  sheet.Range("A1:B2").SetValue(7);
  EXPECT_EQ(sheet.Cells(2, 2).Value2(), Variant(7));
  EXPECT_THROW(sheet.Range("A1:B2").Value(), SpreadsheetError);
  // An infinite number, text with an embedded NUL, the following byte string and text longer than
  // kMaxTextLength are all refused. A1 still holds the 7 from the fill, so a refused write changes
  // nothing.
  EXPECT_THROW(sheet.Cells(1, 1).SetValue(std::numeric_limits<double>::infinity()),
               SpreadsheetError);
  EXPECT_THROW(sheet.Cells(1, 1).SetValue(std::string("a\0b", 3)), SpreadsheetError);
  EXPECT_THROW(sheet.Cells(1, 1).SetValue("\xC3\x28"), SpreadsheetError);
  EXPECT_THROW(sheet.Cells(1, 1).SetValue(std::string(kMaxTextLength + 1, 'x')), SpreadsheetError);
  EXPECT_EQ(sheet.Cells(1, 1).Value(), Variant(7));
}

TEST(Range, RefusesWritesOverHugeRectangles) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  // A whole-sheet rectangle is refused for a format write, a value write and as a copy
  // destination.
  EXPECT_THROW(sheet.Range("A1:XFD1048576").SetNumberFormat("0"), SpreadsheetError);
  EXPECT_THROW(sheet.Range("A1:XFD1048576").SetValue(1), SpreadsheetError);
  EXPECT_THROW(sheet.Cells(1, 1).Copy(sheet.Range("A1:XFD1048576")), SpreadsheetError);
}

TEST(Styles, AnswerTheEnglishBuiltInFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"Normal", "General"},
      {"Percent", "0%"},
      {"Comma", R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
      {"Comma [0]", R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
      {"Currency", R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
      {"Currency [0]", R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
  };
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  // Each built-in style name maps to its English number format code. The code is then fed back
  // through SetNumberFormat, so the validator must accept it unchanged.
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(workbook.Styles().Item(name).NumberFormat(), code);
    // Each is a code the application accepts back.
    workbook.ActiveSheet().Cells(1, 1).SetNumberFormat(code);
    EXPECT_EQ(workbook.ActiveSheet().Cells(1, 1).NumberFormat(), code);
  }
  // Style lookup ignores case, but Name returns the canonical spelling. A style name outside this
  // set throws.
  EXPECT_EQ(workbook.Styles().Item("percent").Name(), "Percent");
  EXPECT_THROW(workbook.Styles().Item("Heading 1"), SpreadsheetError);
}

}  // namespace
}  // namespace kendor::spreadsheet
