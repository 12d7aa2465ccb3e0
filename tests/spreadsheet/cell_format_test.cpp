// cell_format_test.cpp -- cell formats in the model: whole formats, looks and number formats set
// apart, interning, and the renumbering by first use that makes saves repeatable.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "cell_format_table.h"
#include "kendor/spreadsheet/application.h"
#include "number_format.h"
#include "sheet_data.h"

namespace kendor::spreadsheet {
namespace {

// BoldRed changes only the font, and Boxed only borders, fill and alignment; they are the two
// distinct non-default looks used throughout.
CellLook BoldRed() {
  CellLook look;
  look.font.bold = true;
  look.font.colour = Colour::Rgb(0xFFFF0000);
  return look;
}

CellLook Boxed() {
  CellLook look;
  look.borders.left = look.borders.right = {BorderStyle::kThin, Colour::Rgb(0xFF0000FF)};
  look.fill = {FillPattern::kSolid, Colour::Rgb(0xFFFFFF00), {}};
  look.alignment.horizontal = HorizontalAlignment::kCenter;
  look.alignment.wrap = true;
  return look;
}

TEST(CellFormat, LookAndNumberFormatAreSetTogetherOrApart) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  struct Case {
    const char* name;
    void (*act)(Range& cell);
    CellFormat expected;
  } cases[] = {
      {"whole format",
       [](Range& c) {
         c.SetFormat({BoldRed(), "0.00"});
       },
       {BoldRed(), "0.00"}},
      {"number format keeps the look",
       [](Range& c) {
         c.SetFormat({BoldRed(), "0.00"});
         c.SetNumberFormat("0%");
       },
       {BoldRed(), "0%"}},
      {"look keeps the number format",
       [](Range& c) {
         c.SetNumberFormat("yyyy-mm-dd");
         c.SetLook(Boxed());
       },
       {Boxed(), "yyyy-mm-dd"}},
      {"a refused number format changes nothing",
       [](Range& c) {
         c.SetFormat({Boxed(), "0.0"});
         // "[Blue" has no closing bracket and is refused; the throw must leave the cell's earlier
         // look and code both unchanged.
         EXPECT_THROW(c.SetFormat({BoldRed(), "[Blue"}), SpreadsheetError);
       },
       {Boxed(), "0.0"}},
      {"an entered percentage keeps the look",
       [](Range& c) {
         c.SetLook(BoldRed());
         // Entering "12%" sets the "0%" code and keeps the look already set.
         c.SetValue(Variant("12%"));
       },
       {BoldRed(), "0%"}},
      {"an untouched cell", [](Range&) {}, {}},
  };
  int32_t row = 1;
  // Each case gets a fresh cell, rows 1 to 6, so no case sees another's format; an untouched cell
  // must equal a default CellFormat. Format() and NumberFormat() must agree on the code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range cell = sheet.Cells(row++, 1);
    c.act(cell);
    EXPECT_EQ(c.expected, cell.Format());
    EXPECT_EQ(c.expected.numberFormat, cell.NumberFormat());
  }
}

TEST(CellFormat, TextFormatKeepsEnteredTextWhateverTheLook) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  sheet.Cells(2, 2).SetLook(Boxed());  // so that format ids and code ids differ
  Range cell = sheet.Cells(1, 1);
  // "@" is the text code: a value starting with '=' entered under it stays text instead of
  // becoming a formula.
  cell.SetFormat({BoldRed(), "@"});
  cell.SetValue(Variant("=1+2"));
  EXPECT_FALSE(cell.HasFormula());
  EXPECT_EQ(Variant("=1+2"), cell.Value());
}

TEST(CellFormat, CellsShareOneFormatPerDistinctLookAndCode) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  // Rows cover all four pairings: row 1 gives Boxed "0", row 2 Boxed "0.00", row 3 BoldRed "0" and
  // row 6 BoldRed "0.00".
  for (int32_t row = 1; row <= 3000; ++row) {
    sheet.Cells(row, 1).SetFormat({row % 3 == 0 ? BoldRed() : Boxed(), row % 2 ? "0" : "0.00"});
  }
  // Setting only the look keeps column B on General, adding one format but no new look; 3000
  // formatted cells per column still end as 6 formats over 3 looks.
  sheet.Range("B1:B3000").SetLook(BoldRed());
  // Default, then Boxed/BoldRed with "0" and "0.00", then BoldRed with General.
  EXPECT_EQ(6u, workbook.CellFormats().Count());
  EXPECT_EQ(3u, workbook.CellFormats().LookCount());
}

TEST(CellFormat, CopiesCarryTheLook) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Cells(1, 1).SetFormat({Boxed(), "0.0"});
  sheet.Cells(1, 1).WriteValue(Variant(2.5));
  Workbook& other = application.Workbooks().Add();
  // One source cell copied into a two-cell range of another workbook fills both, and the format
  // must come out equal in that workbook's own table.
  sheet.Range("A1").Copy(other.ActiveSheet().Range("C3:C4"));
  for (const char* address : {"C3", "C4"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ((CellFormat{Boxed(), "0.0"}), other.ActiveSheet().Range(address).Format());
  }
}

TEST(CellFormat, DefaultLookIsWhatCellsWithoutAFormatShow) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  CellLook arial;
  arial.font.name = "Arial";
  arial.font.size = 10;
  workbook.SetDefaultLook(arial);
  Worksheet& sheet = workbook.ActiveSheet();
  EXPECT_EQ(arial, sheet.Cells(1, 1).Format().look);
  // Setting the default look is the same as setting none, so the record keeps kDefaultId; Find is
  // zero-based, so (1, 0) is Cells(2, 1).
  sheet.Cells(2, 1).SetLook(arial);  // the default look: no format of its own
  EXPECT_EQ(detail::CellFormatTable::kDefaultId, sheet.Data().Find(1, 0)->formatId);
}

// Formats met in another order (threads filling sheets at once) are renumbered by first use
// before a save: two workbooks with the same cells end with the same ids.
TEST(CellFormat, SaveRenumbersFormatsByFirstUse) {
  Application application;
  const auto fill = [&](bool otherOrder) -> Workbook& {
    Workbook& workbook = application.Workbooks().Add();
    Worksheet& sheet = workbook.ActiveSheet();
    // The tables are seeded before any cell: "@" and "0.0" come first among codes, and Boxed with
    // "0.0", used by no cell, gets an entry.
    if (otherOrder) {
      // What another thread's sheet would have met first: codes and formats in another order,
      // some of them never used by a cell.
      workbook.Formats().Intern("@");
      workbook.Formats().Intern("0.0");
      const uint32_t general = detail::FormatTable::kGeneralId;
      workbook.CellFormats().Intern(Boxed(), workbook.Formats().Intern("0.0"));
      workbook.CellFormats().Intern(BoldRed(), general);
      workbook.CellFormats().Intern(Boxed(), general);
    }
    sheet.Cells(1, 1).SetFormat({BoldRed(), "0.00"});
    sheet.Cells(2, 1).SetFormat({Boxed(), "@"});
    sheet.Cells(3, 1).SetLook(Boxed());
    sheet.Cells(5, 1).SetLook(BoldRed());
    return workbook;
  };
  Workbook& first = fill(false);
  Workbook& second = fill(true);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cell-format-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The saves do the renumbering. The files are removed at once and the checks read the workbooks
  // in memory; equal counts need the unused Boxed with "0.0" entry gone after the second save.
  first.SaveAs(folder / "first.xlsx");
  second.SaveAs(folder / "second.xlsx");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(first.CellFormats().Count(), second.CellFormats().Count());
  for (const char* address : {"A1", "A2", "A3", "A5"}) {
    SCOPED_TRACE(address);
    // Row() is one-based and Find zero-based, hence the minus one; row 4 stays empty in both
    // workbooks and is not checked.
    const detail::CellRecord* a =
        first.ActiveSheet().Data().Find(first.ActiveSheet().Range(address).Row() - 1, 0);
    const detail::CellRecord* b =
        second.ActiveSheet().Data().Find(second.ActiveSheet().Range(address).Row() - 1, 0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->formatId, b->formatId);
    EXPECT_EQ(first.ActiveSheet().Range(address).Format(),
              second.ActiveSheet().Range(address).Format());
  }
}

TEST(CellFormat, ThreadsFillingSheetsAtOnceShareTheTable) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& a = workbook.ActiveSheet();
  Worksheet& b = workbook.Worksheets().Add(&a);
  const auto fill = [](Worksheet* sheet, CellLook look) {
    // Each cell first gets a code on the default look, then its own look with size 8 + row % 4.
    // Odd rows have remainders 1 and 3, giving sizes 9 and 11 with "0.0"; even rows give 8 and 10
    // with "@".
    for (int32_t row = 1; row <= 20000; ++row) {
      sheet->Cells(row, 1).SetNumberFormat(row % 2 ? "0.0" : "@");
      look.font.size = 8 + row % 4;
      sheet->Cells(row, 1).SetLook(look);
    }
  };
  std::thread one(fill, &a, BoldRed());
  std::thread two(fill, &b, Boxed());
  one.join();
  two.join();
  // The default, the two codes on the default look, and per sheet's look its four sizes (odd
  // rows have the odd sizes and "0.0").
  EXPECT_EQ(11u, workbook.CellFormats().Count());
  // Row 7: 7 % 4 is 3, so size 11 with "0.0", read back after both threads wrote into the one
  // table.
  CellLook expected = Boxed();
  expected.font.size = 8 + 7 % 4;
  EXPECT_EQ((CellFormat{expected, "0.0"}), b.Cells(7, 1).Format());
}

}  // namespace
}  // namespace kendor::spreadsheet
