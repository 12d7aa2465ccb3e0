// The sheet's layout through whole repairs of small hand-built packages: what a sound package
// holds comes back as it was (openpyxl reads the original and the output alike, and the output
// has nothing more); a damaged or invalid piece is left out with a log line while the other
// pieces and every cell stay.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_support.h"
#include "sheet_layout_fixture.h"

namespace kendor::test {
namespace {

int64_t LeftOutLines(const RunRecord& run) {
  return std::count_if(run.messages.begin(), run.messages.end(), [](const HostMessage& m) {
    return m.text.find("Left out of the sheet's layout") != std::string::npos;
  });
}

TEST(SheetLayoutRun, ASoundPackageLooksTheSameAfterTheRepair) {
  ScratchFolder scratch("layout-sound");
  const std::string source = Write(SoundPackage(), scratch / "sound.xlsx");
  const std::string output = (scratch / "out.xlsx").string();
  const RunRecord run = RunTessary(source, output, -1, &kUserOptions);
  ASSERT_NE(0, run.result);
  EXPECT_EQ(0, LeftOutLines(run));
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "Columns: 2; rows: 3; merged ranges: 2; hyperlinks: 4."));
  int status = -1;
  EXPECT_EQ("", RunLookScript("compare '" + source + "' '" + output + "'", &status));
  EXPECT_EQ(0, status);
  // The comparison is only as good as what openpyxl saw: the pieces are there to compare.
  const std::vector<std::string> look = Lines(RunLookScript("describe '" + output + "'"));
  for (const char* line : {
           "First merged B4:C6",
           "First column 1 width 30.7109 hidden 0 outline 0",
           "First column 3 width 9.14062 hidden 1 outline 0",
           "First row 3 height 33.75 hidden 0 outline 0",
           "First row 5 height default hidden 1 outline 1",
           "First row 9 height 6 hidden 0 outline 0",
           "First pane ('frozen', 1.0, 2.0, 'B3')",
           "First zoom 80",
           "First active cell C4",
           "First tab ('theme', 5, -0.25)",
           "First filter A2:C6",
           "First margins (0.5, 0.5, 1.25, 1.0, 0.4, 0.35)",
           "First page setup ('landscape', 9, 100, 1, 0, True)",
           "First link A2 https://example.org/?a=1&b=2||Home & more",
           "First link A3 |'Second'!B2|",
           "First link A5 other.xlsx|part|",
           "First link A6 ||Only a tip",
           "Second pane ('split', 2000.0, 1500.0, 'C5')",
           "Second right to left True",
           "Second tab ('rgb', 'FF00B050', 0)",
           "Third state hidden",
           "active Second",
       }) {
    EXPECT_TRUE(HasLine(look, line)) << line;
  }
  const auto headers = std::find_if(look.begin(), look.end(), [](const std::string& line) {
    return line.find("First header and footer") == 0;
  });
  ASSERT_NE(look.end(), headers);
  EXPECT_NE(std::string::npos, headers->find("<oddFooter>&amp;CPage &amp;P of &amp;N</oddFooter>"))
      << *headers;
}

// Pieces that cannot be trusted or that the application refuses, each beside a sound one of
// its kind, with the number of log lines leaving one out.
struct DamagedCase {
  const char* name;
  std::string head;
  std::string rowAttributes;  // of row 3
  std::string tail;           // after sheetData; may end the part in the middle of a tag
  std::string rels;
  std::vector<std::string> kept;
  std::vector<std::string> lost;
  int64_t leftOut;
};

std::vector<DamagedCase> DamagedCases() {
  const std::string goodMerge = R"(<mergeCell ref="A1:B1"/>)";
  return {
      {"merge outside the grid",
       "",
       "",
       "<mergeCells>" + goodMerge + R"(<mergeCell ref="A2:XFE2"/></mergeCells>)",
       "",
       {"Sheet1 merged A1:B1"},
       {},
       1},
      {"overlapping merges",
       "",
       "",
       "<mergeCells>" + goodMerge +
           R"(<mergeCell ref="B1:C2"/><mergeCell ref="A4:A4"/></mergeCells>)",
       "",
       {"Sheet1 merged A1:B1"},
       {"Sheet1 merged B1:C2"},
       2},
      {"part cut inside a merge",
       "",
       "",
       "<mergeCells>" + goodMerge + R"(<mergeCell ref="C4:D)",
       "",
       {"Sheet1 merged A1:B1"},
       {},
       1},
      {"link without its relationship",
       "",
       "",
       R"(<hyperlinks><hyperlink ref="A1" r:id="rId7"/><hyperlink ref="A2" r:id="rId1"/>)"
       R"(<hyperlink ref="A3"/></hyperlinks>)",
       LinkRelationship("rId1", "https://example.org/"),
       {"Sheet1 link A2 https://example.org/||"},
       {},
       2},
      {"columns out of order or past the grid",
       R"(<cols><col min="3" max="2" width="20"/><col min="4" max="16385" width="20"/>)"
       R"(<col min="1" max="1" width="300"/><col min="2" max="2" width="20" customWidth="1"/></cols>)",
       "",
       "",
       "",
       {"Sheet1 column 2 width 20 hidden 0 outline 0"},
       {},
       3},
      {"row too tall",
       "",
       R"( ht="500" customHeight="1" hidden="1")",
       "",
       "",
       {},
       {"Sheet1 row 3 height default hidden 1 outline 0"},
       1},
      {"zoom past the application's",
       R"(<sheetViews><sheetView zoomScale="900" workbookViewId="0"/></sheetViews>)",
       "",
       "",
       "",
       {"Sheet1 zoom 100"},
       {},
       1},
      {"tab colour cut", R"(<sheetPr><tabColor rgb="FF00)", "", "", "", {}, {}, 1},
      {"print scale past the application's",
       "",
       "",
       R"(<autoFilter ref="A1:C7"/><pageMargins left="1" right="1" top="1" bottom="1" )"
       R"(header="0.5" footer="0.5"/><pageSetup scale="5" orientation="landscape"/>)",
       "",
       {"Sheet1 filter A1:C7", "Sheet1 margins (1.0, 1.0, 1.0, 1.0, 0.5, 0.5)",
        "Sheet1 page setup (None, 0, 100, 1, 1, False)"},
       {},
       1},
  };
}

TEST(SheetLayoutRun, ADamagedOrInvalidPieceIsLeftOutAloneAndEveryCellStays) {
  for (const DamagedCase& c : DamagedCases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("layout-damaged");
    Package package;
    const std::string sheet = Worksheet(c.head, NumberRows(c.rowAttributes, ""), c.tail);
    // A tail ending inside a tag is where the part was cut: nothing follows it.
    const bool cut = !c.tail.empty() && c.tail.back() != '>';
    package.layout.sheets = {
        {"Sheet1", cut ? sheet.substr(0, sheet.find(c.tail) + c.tail.size()) : sheet}};
    package.sheetRels = {c.rels};
    const std::string source = Write(package, scratch / "damaged.xlsx");
    const std::string output = (scratch / "out.xlsx").string();
    const RunRecord run = RunTessary(source, output, -1, &kUserOptions);
    ASSERT_NE(0, run.result);
    EXPECT_EQ(c.leftOut, LeftOutLines(run));
    const std::vector<std::string> look = Lines(RunLookScript("describe '" + output + "'"));
    for (const std::string& line : c.kept) EXPECT_TRUE(HasLine(look, line)) << line;
    for (const std::string& line : c.lost) EXPECT_FALSE(HasLine(look, line)) << line;
    // The cells against those of the same sheet without its layout: a damaged original may be
    // one openpyxl cannot read.
    Package plain;
    plain.layout.sheets = {{"Sheet1", Worksheet("", NumberRows("", ""), "")}};
    const std::string cells = Write(plain, scratch / "cells.xlsx");
    EXPECT_EQ("18 18 0 0\n", RunCellsScript({"compare", cells, output})) << "every cell stays";
  }
}

TEST(SheetLayoutRun, HidingEverySheetKeepsTheLastOneShownAndActive) {
  ScratchFolder scratch("layout-hidden");
  Package package;
  package.layout.sheets = {{"One", Worksheet("", NumberRows("", ""), "")},
                           {"Two", Worksheet("", NumberRows("", ""), "")}};
  package.layout.workbookPr =
      R"(<workbookPr/><bookViews><workbookView activeTab="0"/></bookViews>)";
  package.states = {"hidden", "veryHidden"};
  const std::string source = Write(package, scratch / "hidden.xlsx");
  const std::string output = (scratch / "out.xlsx").string();
  const RunRecord run = RunTessary(source, output, -1, &kUserOptions);
  ASSERT_NE(0, run.result);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "at least one visible sheet"));
  const std::vector<std::string> look = Lines(RunLookScript("describe '" + output + "'"));
  EXPECT_TRUE(HasLine(look, "One state hidden"));
  EXPECT_TRUE(HasLine(look, "Two state visible"));
  EXPECT_TRUE(HasLine(look, "active Two"));
}

}  // namespace
}  // namespace kendor::test
