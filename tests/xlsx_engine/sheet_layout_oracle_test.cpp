// LibreOffice headless opens a repaired workbook with a sheet layout and sees the layout: its
// own conversion of the output, read with openpyxl, still holds the merged ranges, widths,
// hidden columns and rows, heights, states, tab colour and links.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_support.h"
#include "sheet_layout_fixture.h"

namespace kendor::test {
namespace {

TEST(SheetLayoutOracle, LibreOfficeReadsTheRepairedLayout) {
  ScratchFolder scratch("layout-oracle");
  const std::string source = Write(SoundPackage(), scratch / "sound.xlsx");
  const std::filesystem::path output = scratch / "out.xlsx";
  ASSERT_NE(0, RunTessary(source, output.string(), -1, &kUserOptions).result);
  const std::filesystem::path converted = scratch / "converted";
  // Its own profile: conversions that share one fail.
  const std::string command =
      "timeout 300 soffice --headless --norestore "
      "-env:UserInstallation=file://" +
      (scratch / "profile").string() + " --convert-to xlsx --outdir '" + converted.string() +
      "' '" + output.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::vector<std::string> look =
      Lines(RunLookScript("describe '" + (converted / "out.xlsx").string() + "'"));
  // LibreOffice writes views of its own, keeps widths to two decimals, drops tooltips and
  // resolves theme colours through a theme part, which the output lacks: those are left to the
  // openpyxl comparison.
  for (const char* line : {
           "First merged A1:C1",
           "First merged B4:C6",
           "First column 3 width 9.14 hidden 1 outline 0",
           "First row 3 height 33.75 hidden 0 outline 0",
           "First row 9 height 6 hidden 0 outline 0",
           "First link A2 https://example.org/?a=1&b=2||",
           "First link A3 |'Second'!B2|",
           "Second tab ('rgb', 'FF00B050', 0)",
           "Second right to left True",
           "Third state hidden",
           "active Second",
       }) {
    EXPECT_TRUE(HasLine(look, line)) << line;
  }
}

}  // namespace
}  // namespace kendor::test
