// cell_styles_test.cpp -- the looks of the styles part's cell formats: pieces, apply flags, colours
// through the theme and the palettes, and what a damaged or cut part gives.
#include "cell_styles.h"

#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
#include "package_builder.h"
#include "text_ids.h"
#include "xlsx_file.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;
using test::ScratchFolder;
using test::WriteFile;

constexpr const char* kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
    R"(<a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
    R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2>)"
    R"(<a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1>)"
    R"(<a:accent2><a:srgbClr val="C0504D"/></a:accent2></a:clrScheme></a:themeElements></a:theme>)";

constexpr const char* kRelationships =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme7.xml"/>)"
    R"(</Relationships>)";

// Fonts: 0 Calibri 11 in theme dark 1; 1 bold Arial in accent 1 lightened 40%; 2 italic 9 pt in
// accent 1 darkened 25%; 3 a size that does not read; 4 in palette index 2.
// Fills: the two every part has, 2 solid red by index, 3 a pattern name that does not read.
// Borders: 0 none, 1 thin left in the system colour and a double bottom in dark 2.
constexpr const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="5"><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>)"
    R"(<font><b/><sz val="12"/><color theme="4" tint="0.39997558519241921"/><name val="Arial"/></font>)"
    R"(<font><i val="1"/><u/><sz val="9"/><color theme="4" tint="-0.249977111117893"/><name val="Calibri"/></font>)"
    R"(<font><sz val="big"/><name val="Calibri"/></font>)"
    R"(<font><strike/><sz val="10"/><color indexed="2"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor indexed="10"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(<fill><patternFill patternType="plaid"/></fill></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left style="thin"><color indexed="64"/></left><right/><top/><bottom style="double"><color theme="3"/></bottom><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>)"
    R"(<xf numFmtId="0" fontId="2" fillId="2" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="9"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="1" applyFont="0" applyFill="false"/>)"
    R"(<xf numFmtId="0" fontId="9" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="0" fillId="3" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="4" fillId="0" borderId="0" xfId="0" applyAlignment="1" applyProtection="1">)"
    R"(<alignment horizontal="center" vertical="top" wrapText="1" indent="2" textRotation="90"/><protection locked="0" hidden="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"><alignment horizontal="sideways"/></xf>)"
    R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0"><alignment shrinkToFit="1"/></xf>)"
    R"(</cellXfs>)"
    R"(<colors><indexedColors><rgbColor rgb="FF000000"/><rgbColor rgb="FFFFFFFF"/><rgbColor rgb="FF7030A0"/></indexedColors></colors>)"
    R"(</styleSheet>)";

class CellStylesTest : public ::testing::Test {
 protected:
  CellStylesTest() {
    WriteFile(work_ / "xl/theme/theme7.xml", kTheme);
    WriteFile(work_ / "xl/_rels/workbook.xml.rels", kRelationships);
    parts_.workbookFolder = (work_ / "xl").string();
  }
  CellStyleLooks Read(const std::string& styles) {
    WriteFile(work_ / "xl/styles.xml", styles);
    const ThemeColours theme = ReadThemeColours(file_, work_.Path().string(), parts_);
    return ReadCellStyleLooks(file_, (work_ / "xl/styles.xml").string(), theme);
  }

  CCommunicator communicator_{nullptr, nullptr, TessaryApp()};
  CXLSXFile5 file_{communicator_};
  ScratchFolder work_{"cell-styles"};
  PackageParts parts_;
};

ss::CellLook Look(void (*change)(ss::CellLook&)) {
  ss::CellLook look;
  change(look);
  return look;
}

TEST_F(CellStylesTest, EachCellFormatGetsItsWholeLookOrNone) {
  const CellStyleLooks looks = Read(kStyles);
  struct Case {
    const char* name;
    std::optional<ss::CellLook> expected;
  } cases[] = {
      {"theme dark 1 is black",
       Look([](ss::CellLook& l) { l.font.colour = ss::Colour::Rgb(0xFF000000); })},
      // Accent 1 lightened by 40% shows as 95B3D7; the red fill is the default palette's 10 (the
      // part's own palette has three colours only); index 64 is the automatic colour.
      {"bold Arial, lightened accent, red fill, borders", Look([](ss::CellLook& l) {
         l.font = {
             "Arial", 12, true, false, false, ss::Underline::kNone, ss::Colour::Rgb(0xFF95B3D7)};
         l.fill = {ss::FillPattern::kSolid, ss::Colour::Rgb(0xFFFF0000), {}};
         l.borders.left = {ss::BorderStyle::kThin, {}};
         l.borders.bottom = {ss::BorderStyle::kDouble, ss::Colour::Rgb(0xFF1F497D)};
       })},
      // applyFont="0" and applyFill="false" say the pieces are the style's as well; the cell
      // shows its own font and fill.
      {"applyX flags do not change what the cell shows", Look([](ss::CellLook& l) {
         l.font = {
             "Arial", 12, true, false, false, ss::Underline::kNone, ss::Colour::Rgb(0xFF95B3D7)};
       })},
      {"a font id past the fonts", std::nullopt},
      {"a font whose size does not read", std::nullopt},
      {"a fill whose pattern does not read", std::nullopt},
      {"the part's own palette, alignment, protection", Look([](ss::CellLook& l) {
         l.font.size = 10;
         l.font.strike = true;
         l.font.colour = ss::Colour::Rgb(0xFF7030A0);
         l.alignment = {
             ss::HorizontalAlignment::kCenter, ss::VerticalAlignment::kTop, true, false, 2, 90};
         l.protection = {false, true};
       })},
      {"an alignment that does not read", std::nullopt},
      // Accent 1 darkened by 25% shows as 376092.
      {"italic, underlined, darkened accent, shrink to fit", Look([](ss::CellLook& l) {
         l.font = {
             "Calibri", 9, false, true, false, ss::Underline::kSingle, ss::Colour::Rgb(0xFF376092)};
         l.alignment.shrink = true;
       })},
  };
  ASSERT_EQ(std::size(cases), looks.looks.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].expected, looks.looks[i]);
  }
  EXPECT_EQ(5u, looks.kept);
  EXPECT_EQ(4u, looks.leftOut);
  EXPECT_EQ(looks.looks[0], looks.defaultLook);
  EXPECT_FALSE(looks.partCut);
}

// Every prefix of the part: nothing is ever guessed. A look read from a cut part is the look
// the whole part gives at that index; one that cannot be read whole is none.
TEST_F(CellStylesTest, ACutPartNeverGivesALookTheWholePartDoesNot) {
  const CellStyleLooks whole = Read(kStyles);
  const std::string styles = kStyles;
  std::size_t keptSomewhere = 0;
  for (std::size_t length = 0; length < styles.size(); ++length) {
    SCOPED_TRACE(length);
    const CellStyleLooks cut = Read(styles.substr(0, length));
    EXPECT_TRUE(cut.partCut);
    ASSERT_LE(cut.looks.size(), whole.looks.size());
    for (std::size_t i = 0; i < cut.looks.size(); ++i) {
      if (!cut.looks[i]) continue;
      ++keptSomewhere;
      EXPECT_EQ(whole.looks[i], cut.looks[i]) << "style " << i;
    }
  }
  EXPECT_GT(keptSomewhere, 0u);
}

TEST_F(CellStylesTest, WithoutAThemeTextAndLinesTakeTheAutomaticColour) {
  std::filesystem::remove(work_ / "xl/theme/theme7.xml");
  CellStyleLooks looks = Read(kStyles);
  ASSERT_TRUE(looks.looks[1].has_value());
  EXPECT_TRUE(looks.looks[1]->font.colour.automatic);
  EXPECT_TRUE(looks.looks[1]->borders.bottom.colour.automatic);
  EXPECT_EQ(ss::BorderStyle::kDouble, looks.looks[1]->borders.bottom.style);
  // A fill in a theme colour has nothing to fall back on: its cell formats are left out.
  std::string themedFill = kStyles;
  themedFill.replace(themedFill.find(R"(<fgColor indexed="10"/>)"), 23, R"(<fgColor theme="4"/>)");
  looks = Read(themedFill);
  EXPECT_FALSE(looks.looks[1].has_value());
  EXPECT_TRUE(looks.looks[0].has_value());
}

// Shades the application offers in its colour picker for the default theme. (Some others come
// out one step apart: its own rounding differs, which is why the look comparison allows a step.)
TEST(TintedColour, LightensAndDarkensAsShown) {
  struct Case {
    uint32_t argb;
    double tint;
    uint32_t expected;
  } cases[] = {
      {0xFF4F81BD, 0.39997558519241921, 0xFF95B3D7},
      {0xFF4F81BD, -0.249977111117893, 0xFF376092},
      {0xFFFFFFFF, -0.14999847407452621, 0xFFD9D9D9},
      {0xFF000000, 0.499984740745262, 0xFF7F7F7F},
      {0xFF1F497D, 0, 0xFF1F497D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tint);
    EXPECT_EQ(c.expected, TintedColour(c.argb, c.tint));
  }
}

}  // namespace
}  // namespace kendor
