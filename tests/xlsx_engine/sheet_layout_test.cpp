// The sheet's layout through whole repairs of small hand-built packages: what a sound package
// holds comes back as it was (openpyxl reads the original and the output alike, and the output
// has nothing more); a damaged or invalid piece is left out with a log line while the other
// pieces and every cell stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

const std::string kLookScript = std::string(KENDOR_TEST_SOURCE_DIR) + "/../look/sheet_look.py";

std::string RunLookScript(const std::string& arguments, int* status = nullptr) {
  const std::string command = "/usr/bin/python3 '" + kLookScript + "' " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  const int code = pclose(pipe.release());
  if (status != nullptr) *status = code;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

constexpr char kHyperlinkType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

std::string Relationships(const std::string& inner) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         inner + "</Relationships>";
}

std::string LinkRelationship(const std::string& id, const std::string& target) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kHyperlinkType + R"(" Target=")" + target +
         R"(" TargetMode="External"/>)";
}

// A worksheet part: head elements, the cells' rows, and what follows sheetData.
std::string Worksheet(const std::string& head, const std::string& rows, const std::string& tail) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" +
         head + "<sheetData>" + rows + "</sheetData>" + tail + "</worksheet>";
}

// Rows 1 to 6 with a number in A to C each; rows 3 and 5 carry the given attributes.
std::string NumberRows(const std::string& row3, const std::string& row5) {
  std::string rows;
  for (int r = 1; r <= 6; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\"" + (r == 3 ? row3 : r == 5 ? row5 : "") + ">";
    for (const char* column : {"A", "B", "C"})
      rows += std::string("<c r=\"") + column + std::to_string(r) + "\"><v>" +
              std::to_string(r * 10) + "</v></c>";
    rows += "</row>";
  }
  return rows;
}

struct Package {
  PackageLayout layout;
  std::vector<std::string> sheetRels;  // per sheet, the hyperlink relationships; may be empty
  std::vector<std::string> states;     // per sheet, the state attribute; may be empty
};

std::string Write(const Package& package, const std::filesystem::path& path) {
  std::vector<Member> members = PackageMembers(package.layout);
  for (std::size_t i = 0; i < package.sheetRels.size(); ++i) {
    if (package.sheetRels[i].empty()) continue;
    members.push_back({"xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
                       Relationships(package.sheetRels[i])});
  }
  for (Member& member : members) {
    if (member.name != "xl/workbook.xml") continue;
    for (std::size_t i = 0; i < package.states.size(); ++i) {
      const std::string entry = "<sheet name=\"" + package.layout.sheets[i].first + "\"";
      const std::size_t at = member.data.find(entry);
      if (at != std::string::npos && !package.states[i].empty())
        member.data.insert(at + entry.size(), " state=\"" + package.states[i] + "\"");
    }
  }
  WriteFile(path, BuildZip(members));
  return path.string();
}

int64_t LeftOutLines(const RunRecord& run) {
  return std::count_if(run.messages.begin(), run.messages.end(), [](const HostMessage& m) {
    return m.text.find("Left out of the sheet's layout") != std::string::npos;
  });
}

// Every piece a sound package may hold, on two sheets and a hidden third, with the second
// sheet active.
Package SoundPackage() {
  Package package;
  const std::string head =
      R"(<sheetPr><tabColor theme="5" tint="-0.25"/><outlinePr summaryBelow="0"/></sheetPr>)"
      R"(<sheetViews><sheetView showGridLines="0" zoomScale="80" workbookViewId="0">)"
      R"(<pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/>)"
      R"(<selection pane="bottomRight" activeCell="C4" sqref="C4"/></sheetView></sheetViews>)"
      R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1"/>)"
      R"(<cols><col min="1" max="1" width="30.7109375" customWidth="1"/>)"
      R"(<col min="2" max="3" width="9.140625" hidden="1" customWidth="1"/></cols>)";
  const std::string rows =
      NumberRows(R"( ht="33.75" customHeight="1")", R"( hidden="1" outlineLevel="1")") +
      R"(<row r="9" ht="6" customHeight="1"/>)";
  const std::string tail =
      R"(<mergeCells count="2"><mergeCell ref="A1:C1"/><mergeCell ref="B4:C6"/></mergeCells>)"
      R"(<hyperlinks><hyperlink ref="A2" r:id="rId1" tooltip="Home &amp; more"/>)"
      R"(<hyperlink ref="A3" location="'Second'!B2" display="There"/>)"
      R"(<hyperlink ref="A4:A5" r:id="rId2" location="part"/>)"
      R"(<hyperlink ref="A6" tooltip="Only a tip"/></hyperlinks>)"
      R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";
  package.layout.sheets = {
      {"First", Worksheet(head, rows, tail)},
      {"Second", Worksheet(R"(<sheetPr><tabColor rgb="FF00B050"/></sheetPr>)"
                           R"(<sheetViews><sheetView rightToLeft="1" workbookViewId="0">)"
                           R"(<pane xSplit="2000" ySplit="1500" topLeftCell="C5"/>)"
                           R"(</sheetView></sheetViews>)",
                           NumberRows("", ""), "")},
      {"Third", Worksheet("", NumberRows("", ""), "")}};
  package.layout.workbookPr =
      R"(<workbookPr/><bookViews><workbookView activeTab="1"/></bookViews>)";
  package.sheetRels = {LinkRelationship("rId1", "https://example.org/?a=1&amp;b=2") +
                       LinkRelationship("rId2", "other.xlsx")};
  package.states = {"", "", "hidden"};
  return package;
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
