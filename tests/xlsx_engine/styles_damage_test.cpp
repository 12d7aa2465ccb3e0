// styles_damage_test.cpp -- a styles part that is missing, cut or not XML at all, and style
// indexes past its cell formats, never cost a value; what was read whole keeps its look.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

constexpr const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>)"
    R"(<font><b/><sz val="14"/><color rgb="FFFF0000"/><name val="Arial"/></font></fonts>)"
    R"(<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="164" fontId="1" fillId="2" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0"><alignment wrapText="1"/></xf>)"
    R"(</cellXfs></styleSheet>)";

// Values of every kind, each under a style: the bold one, the date, one past the cell formats.
constexpr const char* kSheetData =
    R"(<row r="1"><c r="A1" s="1"><v>1.5</v></c><c r="B1" s="3" t="inlineStr"><is><t>head</t></is></c></row>)"
    R"(<row r="2"><c r="A2" s="2"><v>45000</v></c><c r="B2" s="99"><v>7</v></c></row>)"
    R"(<row r="3"><c r="A3" s="1"><f>A1*2</f><v>3</v></c><c r="B3" s="3" t="b"><v>1</v></c></row>)";

const std::vector<std::string> kExpectedCells = {
    "sheets\tData",
    "Data\tA1\tnumber\t1.5\t-",
    "Data\tA2\tdate\t45000.0\t-",
    "Data\tA3\tnumber\t3.0\tA1*2.0",
    "Data\tB1\ttext\thead\t-",
    "Data\tB2\tnumber\t7.0\t-",
    "Data\tB3\tbool\tTrue\t-",
};

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());
  return lines;
}

std::string CutBefore(const std::string& text, const std::string& marker) {
  return text.substr(0, text.find(marker));
}

TEST(StylesDamageTest, EveryValueSurvivesWhateverHappenedToTheStyles) {
  const std::string styles = kStyles;
  static constexpr char kNotXml[] = "\x01\xff\xfe garbage <<< \x00 >>>";  // a NUL inside
  struct Case {
    const char* name;
    std::string styles;  // empty: no styles part
    bool damageLogged;
    const char* unknownStyles;  // the count logged of cells whose style index names no format
  } cases[] = {
      {"whole", styles, false, "1"},
      {"missing", "", false, nullptr},
      {"cut in the fonts", CutBefore(styles, "<b/>"), true, "6"},
      {"cut in the cell formats", CutBefore(styles, R"(<xf numFmtId="14")"), true, "4"},
      {"not XML", std::string(kNotXml, sizeof kNotXml - 1), true, "6"},
      {"no cell formats", CutBefore(styles, "<cellXfs") + "</styleSheet>", true, "6"},
  };
  ScratchFolder scratch("styles-damage");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageLayout layout;
    layout.sheets = {{"Data", SheetXml(kSheetData)}};
    layout.styles = c.styles;
    const std::string source = (scratch / "in.xlsx").string();
    const std::string output = (scratch / "out.xlsx").string();
    WriteFile(source, BuildZip(PackageMembers(layout)));
    std::filesystem::remove(output);
    const RunRecord run = RunTessary(source, output, -1, &kUserOptions);
    EXPECT_EQ(1, run.result);
    // The value is there either way; it shows as a date only where its format was read.
    std::vector<std::string> expected = kExpectedCells;
    if (c.styles != styles) expected[2] = "Data\tA2\tnumber\t45000.0\t-";
    EXPECT_EQ(expected, SortedLines(RunCellsScript({"cells", output})));
    EXPECT_EQ(c.damageLogged, run.Has(ENG_MSG_LOG, "The styles part is damaged or cut"));
    const std::string unknown = "format the styles part does not have: ";
    EXPECT_EQ(c.unknownStyles != nullptr, run.Has(ENG_MSG_LOG, unknown));
    if (c.unknownStyles != nullptr) {
      EXPECT_TRUE(run.Has(ENG_MSG_LOG, unknown + c.unknownStyles + ";"));
    }
  }
}

// The whole part: every styled cell looks as it did.
TEST(StylesDamageTest, AWholePartGivesEveryLookBack) {
  ScratchFolder scratch("styles-whole");
  PackageLayout layout;
  // openpyxl cannot load a cell whose style index is past the cell formats.
  std::string sheetData = kSheetData;
  sheetData.replace(sheetData.find(R"(s="99")"), 6, R"(s="2")");
  layout.sheets = {{"Data", SheetXml(sheetData)}};
  layout.styles = kStyles;
  const std::string source = (scratch / "in.xlsx").string();
  const std::string output = (scratch / "out.xlsx").string();
  WriteFile(source, BuildZip(PackageMembers(layout)));
  const RunRecord run = RunTessary(source, output, -1, &kUserOptions);
  ASSERT_EQ(1, run.result);
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "Formats: 4 kept."));
  // cell_look.py compare prints "matched compared skipped" first.
  const std::string compared = RunLookScript({"compare", source, output});
  EXPECT_EQ(0u, compared.find("6 6 0\n")) << compared;
  EXPECT_EQ("", RunLookScript({"styles", output}));
}

}  // namespace
}  // namespace kendor::test
