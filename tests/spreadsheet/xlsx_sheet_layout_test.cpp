// A layout built through the API, saved and read back by openpyxl (tests/look/sheet_look.py):
// rows set out of order and rows without cells between and after the cells' rows, links of
// several sheets (saved on threads of their own) with their relationships, states and tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;

std::vector<std::string> Describe(const std::filesystem::path& file) {
  std::string output;
  EXPECT_EQ(
      0, RunCommand("/usr/bin/python3 '" KENDOR_SHEET_LOOK_PY "' describe '" + file.string() + "'",
                    output));
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(XlsxSheetLayout, RowsLinksStatesAndTabsReadBackAsBuilt) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheets& sheets = workbook.Worksheets();
  sheets.Add(&sheets.Item(1), 3);
  for (int32_t i = 1; i <= 4; ++i) {
    Worksheet& sheet = sheets.Item(i);
    sheet.SetName("S" + std::to_string(i));
    sheet.Range("A1:C2").WriteValue(Variant(double(i)));
    sheet.Range("A6").WriteValue(Variant("six"));
    sheet.Layout().AddHyperlink({{1, 1, 1, 1}, "https://example.org/" + std::to_string(i)});
    sheet.Layout().AddHyperlink({{2, 1, 2, 1}, "", "S1!A1", "back"});
    sheet.Layout().AddHyperlink({{2, 2, 2, 2}, "file:///tmp/" + std::to_string(i) + ".xlsx"});
  }
  SheetLayout& layout = sheets.Item(2).Layout();
  layout.SetRow(9, {12.5, true});                 // after the last cell's row
  layout.SetRow(4, {std::nullopt, false, true});  // between the cells' rows, without cells
  layout.SetRow(2, {30.0, true, false, 2});       // a row with cells, set after the others
  layout.SetColumns({2, 4, 20.25, true, false, 1});
  layout.Merge({4, 1, 5, 3});
  layout.SetTabColour({SheetColour::Kind::kIndexed, 10});
  sheets.Item(3).SetVisibility(SheetVisibility::kVeryHidden);
  sheets.Item(4).Activate();
  workbook.SetFirstTab(2);

  ScratchFolder scratch;
  const std::filesystem::path file = scratch.Path() / "layout.xlsx";
  workbook.SaveAs(file);
  const std::vector<std::string> look = Describe(file);
  for (const char* line : {
           "S2 row 2 height 30 hidden 0 outline 2",
           "S2 row 4 height default hidden 1 outline 0",
           "S2 row 9 height 12.5 hidden 0 outline 0",
           "S2 column 3 width 20.25 hidden 0 outline 1",
           "S2 merged A4:C5",
           "S2 tab ('indexed', 10, 0)",
           "S1 link A1 https://example.org/1||",
           "S2 link A1 https://example.org/2||",
           "S2 link B2 file:///tmp/2.xlsx||",
           "S4 link A1 https://example.org/4||",
           "S4 link B2 file:///tmp/4.xlsx||",
           "S4 link A2 |S1!A1|back",
           "S3 state veryHidden",
           "active S4",
       }) {
    EXPECT_TRUE(std::find(look.begin(), look.end(), line) != look.end()) << line;
  }
  EXPECT_TRUE(std::find(look.begin(), look.end(), "S2 row 5 height default hidden 0 outline 0") ==
              look.end());
  std::string unzipped;
  EXPECT_EQ(0, RunCommand("unzip -p '" + file.string() + "' xl/workbook.xml", unzipped));
  EXPECT_NE(std::string::npos, unzipped.find("firstSheet=\"1\"")) << unzipped;
}

}  // namespace
}  // namespace kendor::spreadsheet
