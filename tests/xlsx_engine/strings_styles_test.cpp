// Shared strings (rich text, phonetic runs, items without text) and cell number formats.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
#include "package_builder.h"
#include "shared_strings.h"
#include "styles.h"
#include "text_ids.h"

namespace kendor {
namespace {

using test::ScratchFolder;
using test::WriteFile;

class StringsStylesTest : public ::testing::Test {
 protected:
  CCommunicator communicator_{nullptr, nullptr, TessaryApp()};
  CXLSXFile5 file_{communicator_};
  ScratchFolder work_{"strings"};
};

TEST_F(StringsStylesTest, SharedStringsKeepEveryRunAndEveryIndex) {
  WriteFile(
      work_ / "xl/sharedStrings.xml",
      R"(<sst><si><t>plain</t></si>)"
      R"(<si><r><rPr><b/></rPr><t>a</t></r><r><t xml:space="preserve"> b</t></r><r><t>c</t></r>)"
      R"(<rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>)"
      R"(<si/><si><r><rPr/></r></si>)"
      R"(<x:si><x:t>prefixed</x:t></x:si><si><t>a_x000D_b_x005F_x0041_c_x00zz_d_x000d_</t></si><si><t>last &amp; cut)");
  std::vector<std::string> strings;
  ASSERT_EQ(7u, ReadSharedStrings(file_, work_.Path().string(), strings));
  EXPECT_EQ("plain", strings[0]);
  EXPECT_EQ("a bc", strings[1]);
  EXPECT_EQ("", strings[2]);
  EXPECT_EQ("", strings[3]);
  EXPECT_EQ("prefixed", strings[4]);
  EXPECT_EQ("a\rb_x0041_c_x00zz_d_x000d_", strings[5]);  // "_x005F_" is "_"
  EXPECT_EQ("last & cut", strings[6]);
}

TEST_F(StringsStylesTest, NumberFormatOfEachStyleIndex) {
  WriteFile(
      work_ / "xl/styles.xml",
      R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="0.000"/><numFmt numFmtId="14" formatCode="dd/mm/yyyy"/>)"
      R"(<numFmt numFmtId="165"/></numFmts>)"
      R"(<cellStyleXfs><xf numFmtId="10"/></cellStyleXfs>)"
      R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/><xf numFmtId="14"/>)"
      R"(<xf numFmtId="3" applyNumberFormat="0" xfId="0"/><xf numFmtId="165"/><xf xfId="7"/><xf numFmtId="9"/></cellXfs></styleSheet>)");
  ReadStyles(file_, work_.Path().string());
  spreadsheet::Application application;
  LocaliseNamedStyles(file_, application.Workbooks().Add());
  struct Case {
    const char* index;
    const char* expected;  // null: no format
  } cases[] = {
      {"0", "General"},                       // id 0 from the Normal style
      {"1", "0.000"},   {"2", "dd/mm/yyyy"},  // a custom id 14 replaces the built-in code
      {"3", "0.00%"},                         // explicitly not applied: the parent style's format
      {"4", nullptr},                         // a numFmt without formatCode is skipped
      {"5", "General"},                       // no id of its own, parent out of range: format 0
      {"6", "0%"},                            // the application's Percent style
      {"3x", "0.00%"},                        // digits up to the first other character
      {"7", nullptr},   {"-1", nullptr},     {"4294967295", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const auto code = NumberFormatForStyle(file_, c.index);
    ASSERT_EQ(c.expected != nullptr, code.has_value());
    if (code) {
      EXPECT_EQ(c.expected, *code);
    }
  }
}

TEST_F(StringsStylesTest, WithoutStylesPartNoCellHasAFormat) {
  ReadStyles(file_, work_.Path().string());
  spreadsheet::Application application;
  LocaliseNamedStyles(file_, application.Workbooks().Add());
  EXPECT_FALSE(NumberFormatForStyle(file_, "0").has_value());
  EXPECT_EQ(1u, file_.NumberFormats().count("0"));  // the named styles still arrive
}

}  // namespace
}  // namespace kendor
