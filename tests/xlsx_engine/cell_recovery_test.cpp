// Cell recovery: values by type, shared and array formulas over blocks, covered cells, refused
// formulas, damaged worksheet parts and the per-thousand log lines.
#include "cell_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_recovery_fixture.h"
#include "kendor/unicode.h"
#include "package_builder.h"
#include "styles.h"
#include "text_ids.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;
using test::ScratchFolder;
using test::WriteFile;

// Fourteen cells go in and all fourteen are counted, even those whose shared-string index cannot
// be used; strings_ holds "zero", "one" and "two".
TEST_F(CellRecoveryTest, ValuesByCellType) {
  EXPECT_EQ(
      14u,
      Recover(test::SheetXml(
          R"(<row><c r="A1" t="s"><v>1</v></c><c r="A2" t="s"><v>5</v></c><c r="A3" t="s"><v>-1</v></c>)"
          R"(<c r="A4" t="s"><v>abc</v></c><c r="B1" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>)"
          R"(<c r="B2" t="b"><v>1</v></c><c r="B3" t="b"><v>0</v></c><c r="B4" t="e"><v>#N/A</v></c>)"
          R"(<c r="C1"><v>2.5E3</v></c><c r="C2" t="str"><v>=not a formula</v></c>)"
          R"(<c r="D1" t="d"><v>2024-03-15</v></c><c r="D2" t="d"><v>2024-03-15T06:00:00</v></c>)"
          R"(<c r="D3" t="d"><v>15.3.2024</v></c><c r="D4"><v>12%</v></c></row>)")));
  // Index 1 picks the second entry of strings_.
  EXPECT_EQ(ss::Variant("one"), Cell("A1").Value2());
  // The value is typed text: no text format is needed to keep it, so the look stays as it was.
  EXPECT_EQ("General", Cell("A1").NumberFormat());
  // 5 is past the three strings, -1 is negative and abc is not a number, so each of these cells
  // becomes the text "Missing string".
  for (const char* missing : {"A2", "A3", "A4"})
    EXPECT_EQ(ss::Variant("Missing string"), Cell(missing).Value2()) << missing;
  // The two runs "in" and "line" are joined into one text.
  EXPECT_EQ(ss::Variant("inline"), Cell("B1").Value2());
  EXPECT_EQ(ss::Variant(true), Cell("B2").Value2());
  EXPECT_EQ(ss::Variant(false), Cell("B3").Value2());
  EXPECT_EQ(ss::Variant(ss::CellError::kNA), Cell("B4").Value2());
  // 2.5E3 reads as the number 2500.
  EXPECT_EQ(ss::Variant(2500.0), Cell("C1").Value2());
  // A str value that starts with = is kept as text and is not made into a formula.
  EXPECT_EQ(ss::Variant("=not a formula"), Cell("C2").Value2());
  // A date cell's ISO text is the date; a value its type does not fit stays the text it is.
  EXPECT_EQ(ss::Variant(45366.0), Cell("D1").Value2());
  EXPECT_EQ("yyyy-mm-dd", Cell("D1").NumberFormat());
  // Six in the morning is a quarter of a day, so the value is 45366 + 0.25, and the format shows
  // the time as well.
  EXPECT_EQ(ss::Variant(45366.25), Cell("D2").Value2());
  EXPECT_EQ("yyyy-mm-dd hh:mm:ss", Cell("D2").NumberFormat());
  EXPECT_EQ(ss::Variant("15.3.2024"), Cell("D3").Value2());
  // A percent sign in a plain number cell is not parsed: the text stays as it is and the format
  // stays General.
  EXPECT_EQ(ss::Variant("12%"), Cell("D4").Value2());
  EXPECT_EQ("General", Cell("D4").NumberFormat());
}

// A shared formula's group is the cells whose f carries its si; its ref is only a bound.
TEST_F(CellRecoveryTest, SharedFormulaGroupsAreTheirMembersNotTheirRange) {
  // An empty formula stands for no formula, which matches how the check below reads a cell without
  // one; the format defaults to General.
  struct Expected {
    const char* cell;
    const char* formula;  // "" for none
    ss::Variant value;
    const char* format = "General";
  };
  // In NonMemberInsideTheRange, B4 lies in B1:B4 without an f and keeps 99, while C3 still gets
  // =B3+1, shifted two rows from its master C1 even though C2 has its own formula. In
  // MasterNotTopLeft, B1 comes before its master B2 and gets =A1*10, one row up, and C2, which is
  // outside B1:B3, still joins the group as =B2*10, one column to the right.
  struct Case {
    const char* name;
    std::string cells;
    std::vector<Expected> expected;
  } cases[] = {
      {"NonMemberInsideTheRange",
       R"(<c r="A1"><v>1</v></c><c r="A2"><v>2</v></c><c r="A3"><v>3</v></c><c r="A4"><v>4</v></c>)"
       R"(<c r="B1"><f t="shared" ref="B1:B4" si="0">A1*2</f><v>2</v></c>)"
       R"(<c r="B2"><f t="shared" si="0"/><v>4</v></c><c r="B3"><f t="shared" si="0"/><v>6</v></c>)"
       R"(<c r="B4"><v>99</v></c><c r="C1"><f t="shared" ref="C1:C3" si="1">B1+1</f><v>3</v></c>)"
       R"(<c r="C2"><f>A1+A2</f><v>3</v></c><c r="C3"><f t="shared" si="1"/><v>7</v></c>)",
       {{"B1", "=A1*2", 2.0},
        {"B3", "=A3*2", 6.0},
        {"B4", "", 99.0},
        {"C2", "=A1+A2", 3.0},
        {"C3", "=B3+1", 7.0},
        {"B5", "", ss::Variant()}}},
      {"EmptyCellsInsideTheRangeStayEmpty",
       R"(<c r="D2"><f t="shared" ref="D2:F4" si="0">$A2*2</f><v>2</v></c>)"
       R"(<c r="E3"><f t="shared" si="0"/><v>4</v></c>)",
       {{"E3", "=$A3*2", 4.0}, {"D3", "", ss::Variant()}, {"F4", "", ss::Variant()}}},
      {"MasterNotTopLeft",
       R"(<c r="B1"><f t="shared" si="7"/><v>10</v></c>)"
       R"(<c r="B2"><f t="shared" ref="B1:B3" si="7">A2*10</f><v>20</v></c>)"
       R"(<c r="B3"><f t="shared" si="7"/><v>30</v></c><c r="C2"><f t="shared" si="7"/><v>0</v></c>)",
       {{"B1", "=A1*10", 10.0},
        {"B2", "=A2*10", 20.0},
        {"B3", "=A3*10", 30.0},
        {"C2", "=B2*10", 0.0}}},
      {"RefusedMasterLeavesItsMembersAsValues",
       R"(<c r="B1"><f t="shared" ref="B1:B3" si="0">SUM(</f><v>1</v></c>)"
       R"(<c r="B2"><f t="shared" si="0"/><v>2</v></c><c r="B3" t="str"><f t="shared" si="0"/><v>x</v></c>)",
       {{"B1", "", "Invalid Formula: =SUM("}, {"B2", "", 2.0}, {"B3", "", "x", "General"}}},
      {"MembersWithoutMasterKeepTheirValues",
       R"(<c r="A1"><f t="shared" si="3"/><v>5</v></c>)",
       {{"A1", "", 5.0}}},
      {"TextFormattedMembersStayFormulas",
       R"(<c r="E1" s="1" t="str"><f t="shared" ref="E1:E2" si="2">"x"&amp;A2</f><v>x1</v></c>)"
       R"(<c r="E2" s="1" t="str"><f t="shared" si="2"/><v>x2</v></c>)",
       {{"E1", "=\"x\"&A2", "x1", "@"}, {"E2", "=\"x\"&A3", "x2", "@"}}},
      {"EmptyStringResult",
       R"(<c r="A1" t="str"><f>""</f><v/></c><c r="A2" t="s"><v/></c>)",
       {{"A1", "=\"\"", ""}, {"A2", "", ss::Variant(), "General"}}},
  };
  // Style 1 uses built-in format 49, which the TextFormattedMembersStayFormulas case expects to
  // show as "@".
  WriteFile(folder_ / "xl/styles.xml",
            R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="49"/></cellXfs></styleSheet>)");
  // Styles are read into file_ once, before any recovery, so s="1" in every case resolves to that
  // text format.
  ReadStyles(file_, folder_.Path().string());
  // Each case recovers into a fresh application and sheet, so cells left by one case cannot answer
  // for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss::Application application;
    ss::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
    const std::string path = (folder_ / "shared.xml").string();
    WriteFile(path, test::SheetXml("<row>" + c.cells + "</row>"));
    RecoverWorksheet(file_, path, strings_, sheet);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(e.cell);
      ss::Range cell = sheet.Range(e.cell);
      EXPECT_EQ(std::string(e.formula), cell.HasFormula() ? cell.Formula() : "");
      EXPECT_EQ(e.value, cell.Value2());
      EXPECT_EQ(e.format, cell.NumberFormat());
    }
  }
}

TEST_F(CellRecoveryTest, ArrayFormulaIsEnteredOverItsBlockWithTheCachedValues) {
  // The ref C1:D3 covers D2, which also carries its own value; E1 is an array formula without a
  // ref.
  Recover(
      test::SheetXml(R"(<row><c r="C1"><f t="array" ref="C1:D3">A1:B3*2</f><v>5</v></c>)"
                     R"(<c r="D2"><v>6</v></c><c r="E1"><f t="array">1</f><v>1</v></c></row>)"));
  EXPECT_TRUE(Cell("D2").HasArray());
  EXPECT_EQ(ss::Variant(5.0), Cell("C1").Value2());
  EXPECT_EQ(ss::Variant(6.0), Cell("D2").Value2());  // its cached value stays under the array
  EXPECT_FALSE(Cell("E1").HasFormula());  // an array formula without its range is not written
  // No log line may report Error 6 while the block is entered over D2.
  for (const std::string& line : log_) EXPECT_EQ(std::string::npos, line.find("Error 6")) << line;
}

TEST_F(CellRecoveryTest, RefusedFormulaBecomesTextWhenAsked) {
  // The default options turn on SetInvalidFormulaAsStr, so the unbalanced SUM( becomes text
  // prefixed with "Invalid Formula: =" and an Error 8 line is logged.
  Recover(test::SheetXml(R"(<row><c r="A1"><f>SUM(</f><v>1</v></c></row>)"));
  EXPECT_EQ(ss::Variant("Invalid Formula: =SUM("), Cell("A1").Value2());
  EXPECT_NE(log_.end(),
            std::find(log_.begin(), log_.end(), "Error 8: Error occurs in setting the formula."));
}

// A cell cut off after its value text, or inside an attribute, is still counted: 3 cells in the
// first case and 2 in the second. Column XFE is one past XFD and row 1048577 is one past the last
// row, so only B2 counts there; stray bytes and brackets between cells do not lose A2.
TEST_F(CellRecoveryTest, DamagedPartsKeepTheCellsBeforeTheDamage) {
  struct Case {
    const char* name;
    std::string xml;
    uint64_t cells;
  } cases[] = {
      {"CutInsideACell",
       R"(<sheetData><row><c r="A1"><v>1</v></c><c r="A2"><v>2</v></c><c r="A3"><v>3)", 3},
      {"CutInsideAnAttribute", R"(<sheetData><c r="A1"><v>1</v></c><c r="A2" t="s)", 2},
      {"ReferenceOutsideTheSheetIsSkipped",
       R"(<c r="XFE1"><v>1</v></c><c r="A1048577"><v>1</v></c><c r="B2"><v>2</v></c>)", 1},
      {"GarbageBetweenCells", "<c r=\"A1\"><v>1</v></c>\x01\xFF<<>><c r=\"A2\"><v>2</v></c>", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss::Application application;
    ss::Worksheet& sheet = application.Workbooks().Add().Worksheets().Item(1);
    const std::string path = (folder_ / "damaged.xml").string();
    WriteFile(path, c.xml);
    // These parts are written raw, without the SheetXml wrapper, so the damaged text alone is the
    // whole part.
    EXPECT_EQ(c.cells, RecoverWorksheet(file_, path, strings_, sheet));
  }
}

TEST_F(CellRecoveryTest, CellsWithoutReferenceFollowThePreviousCell) {
  // The prefixed x:c after C2 is read and placed at D2, and the first cell of row 7 at A7; the row
  // without r follows row 7, so its cell lands at A8.
  EXPECT_EQ(
      4u,
      Recover(test::SheetXml(
          R"(<row r="2"><c r="C2"><v>1</v></c><x:c><v>2</v></x:c></row>)"
          R"(<row r="7"><c><v>3</v></c></row><row><c t="inlineStr"><is><t>4</t></is></c></row>)")));
  EXPECT_EQ(ss::Variant(2.0), Cell("D2").Value2());
  EXPECT_EQ(ss::Variant(3.0), Cell("A7").Value2());
  EXPECT_EQ(ss::Variant("4"), Cell("A8").Value2());
}

// 2500 cells give one line at each full thousand, one for the 500 left over and then the total;
// the lines are picked out of the log by "cell(s)".
TEST_F(CellRecoveryTest, LogsEveryThousandCellsAndTheTotal) {
  std::string cells;
  for (int i = 1; i <= 2500; ++i)
    cells += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></c>";
  EXPECT_EQ(2500u, Recover(test::SheetXml(cells)));
  std::vector<std::string> counts;
  for (const std::string& line : log_) {
    if (line.find("cell(s)") != std::string::npos) counts.push_back(line);
  }
  EXPECT_EQ(
      (std::vector<std::string>{
          "Add 1000 cell(s) to the worksheet.", "Add 1000 cell(s) to the worksheet.",
          "Add 500 cell(s) to the worksheet.", "Totally 2500 cell(s) added to the worksheet."}),
      counts);
}

TEST_F(CellRecoveryTest, SheetSizedFormulaBlocksAreNotFilledWithoutEnd) {
  std::string cells;
  // Columns cycle from A to Z, so i = 27 comes back to A, giving A27 and A127; each shared formula
  // has its own si, and both kinds span the whole sheet.
  for (int i = 1; i <= 40; ++i) {
    const std::string column(1, static_cast<char>('A' + (i - 1) % 26));
    cells += "<c r=\"" + column + std::to_string(i) +
             "\"><f t=\"shared\" ref=\"A1:XFD1048576\" si=\"" + std::to_string(i) +
             "\">1</f><v>1</v></c>";
    cells += "<c r=\"" + column + std::to_string(i + 100) +
             "\"><f t=\"array\" ref=\"A1:XFD1048576\">1</f><v>1</v></c>";
  }
  // All 80 cells are counted even though the sheet-wide array formulas end in an Error 10 line.
  EXPECT_EQ(80u, Recover(test::SheetXml(cells)));
  EXPECT_NE(log_.end(),
            std::find(log_.begin(), log_.end(),
                      "Error 10: Error occurs in setting the array formula. Ignore it."));
  // A shared formula fills its members only, never the cells its range merely bounds.
  EXPECT_FALSE(Cell("C4").HasFormula());
  // The last cell of the sheet lies inside every one of these ranges, yet it stays empty.
  EXPECT_EQ(ss::Variant(), Cell("XFD1048576").Value2());
}

TEST(CoveredRangesTest, RectanglesCoverEveryCellOfTheirBlock) {
  CoveredRanges covered;
  // B2:D40 is 39 rows by 3 columns, which is 117 cells; AA1:AA9 adds 9, making 126, and the
  // unreadable "nonsense" is refused and adds none.
  ASSERT_TRUE(covered.Add("B2:D40", CoveredRanges::Kind::kShared));
  ASSERT_TRUE(covered.Add("AA1:AA9", CoveredRanges::Kind::kArray));
  EXPECT_FALSE(covered.Add("nonsense", CoveredRanges::Kind::kShared));
  EXPECT_EQ(39u * 3 + 9, covered.CellCount());
  struct Case {
    const char* cell;
    bool covered;
  } cases[] = {{"B2", true},  {"D40", true}, {"C17", true},  {"E2", false},   {"B41", false},
               {"A1", false}, {"AA5", true}, {"AB5", false}, {"AA10", false}, {"bad", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // An unreadable reference such as "bad" counts as not covered.
    EXPECT_EQ(c.covered, IsCovered(c.cell, covered));
  }
}

TEST(TessaryOptions, WithoutAnOptionsRecordEverythingButBlankCellsIsOn) {
  // The communicator is built with no callback and no context, and no options record is read, so
  // the file's defaults are what these checks see.
  CCommunicator silent(nullptr, nullptr, TessaryApp());
  CXLSXFile5 file(silent);
  EXPECT_FALSE(file.Options().BlankCell());
  EXPECT_TRUE(file.Options().ArrayFormula());
  EXPECT_TRUE(file.Options().SharedFormula());
  EXPECT_TRUE(file.Options().SetInvalidFormulaAsStr());
}

}  // namespace
}  // namespace kendor
