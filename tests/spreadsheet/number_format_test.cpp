// number_format_test.cpp -- the number format code validator, through Range.NumberFormat.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

// One case of the parameterized test: a number format code and whether SetNumberFormat must take
// it. A valid code must also read back from NumberFormat exactly as written.
struct FormatCase {
  const char* code;
  bool valid;
};

// Empty fixture. Each INSTANTIATE_TEST_SUITE_P below feeds its FormatCase list to the test through
// GetParam.
class NumberFormatCode : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormatCode, IsAcceptedOrRefused) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(1, 1);
  // Starts from a known format other than General. After a refused code the cell must still read
  // 0.00, which shows that a failed set leaves the format untouched.
  cell.SetNumberFormat("0.00");
  if (GetParam().valid) {
    EXPECT_NO_THROW(cell.SetNumberFormat(GetParam().code));
    EXPECT_EQ(cell.NumberFormat(), GetParam().code);
  } else {
    EXPECT_THROW(cell.SetNumberFormat(GetParam().code), SpreadsheetError);
    EXPECT_EQ(cell.NumberFormat(), "0.00");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Valid, NumberFormatCode,
    testing::Values(
        FormatCase{"General", true}, FormatCase{"0", true}, FormatCase{"#,##0.00", true},
        FormatCase{"0%", true}, FormatCase{"0.00E+00", true}, FormatCase{"##0.0E-0", true},
        FormatCase{"# ?"
                   "?/??",
                   true},
        FormatCase{"# ?/8", true}, FormatCase{"@", true}, FormatCase{"yyyy-mm-dd", true},
        FormatCase{"d-mmm-yy", true}, FormatCase{"h:mm:ss AM/PM", true},
        FormatCase{"h:mm a/p", true}, FormatCase{"[h]:mm:ss", true}, FormatCase{"[mm]:ss", true},
        FormatCase{"mm:ss.0", true}, FormatCase{"#,##0;[Red]-#,##0", true},
        FormatCase{"[Color10]0;[BLUE](0)", true}, FormatCase{"[<100]0;[>=1e3]#,##0;0.0", true},
        FormatCase{"[=0]\"zero\";0", true}, FormatCase{"0 \"km\"", true},
        FormatCase{"\\$0.00", true}, FormatCase{"_(0_)", true}, FormatCase{"* #,##0", true},
        FormatCase{"[$-409]mmmm d, yyyy", true}, FormatCase{"[$\xE2\x82\xAC-407] #,##0.00", true},
        FormatCase{"0.00 \xE2\x82\xAC", true}, FormatCase{";;;", true}, FormatCase{"0;-0;;@", true},
        FormatCase{"General\" USD\"", true}, FormatCase{"d\xE2\x80\x90mmm\xE2\x80\x90yy", true}));

// Codes to refuse: an unclosed quote or bracket, an unknown colour name, colour numbers Color0 and
// Color57 (Color10 above is taken), a non-numeric condition, five sections, stray letters, a
// trailing escape, padding or repeat with nothing after it, two repeat characters, an exponent
// without its sign, and @ beside digits in one section.
INSTANTIATE_TEST_SUITE_P(
    Invalid, NumberFormatCode,
    testing::Values(FormatCase{"\"open", false}, FormatCase{"[Red", false},
                    FormatCase{"[Purple]0", false}, FormatCase{"[Color0]0", false},
                    FormatCase{"[Color57]0", false}, FormatCase{"[<abc]0", false},
                    FormatCase{"0;0;0;0;0", false}, FormatCase{"0x", false},
                    FormatCase{"abc", false}, FormatCase{"0\\", false}, FormatCase{"0_", false},
                    FormatCase{"0*", false}, FormatCase{"*-0*x", false}, FormatCase{"0.0E5", false},
                    FormatCase{"0 @", false}, FormatCase{"\xC3", false}));

TEST(NumberFormatCode, EmptyAndGeneralSpellingsMeanGeneral) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(1, 1);
  // Each spelling is preceded by a set to 0, so reading General back shows that the empty text and
  // the other capitalisations really changed the format to the canonical General.
  for (const char* code : {"", "general", "GENERAL"}) {
    cell.SetNumberFormat("0");
    cell.SetNumberFormat(code);
    EXPECT_EQ(cell.NumberFormat(), "General") << code;
  }
  // The length limit lies between these two: 256 zeros throw while 255 are taken.
  EXPECT_THROW(cell.SetNumberFormat(std::string(256, '0')), SpreadsheetError);
  EXPECT_NO_THROW(cell.SetNumberFormat(std::string(255, '0')));
}

// A cell keeps its format as a 16-bit id: the 65,536th distinct code is the last a workbook
// takes, one more is refused and the cell keeps its format; codes already there still go in.
TEST(NumberFormatCode, AWorkbookHoldsAtMostSoManyDistinctCodes) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  Range cell = sheet.Cells(1, 1);
  // Each pass gives the same cell a new distinct code, 0"1" up to 0"65535". The workbook keeps
  // counting the earlier codes even though the cell no longer uses them.
  for (int i = 1; i < 65536; ++i) cell.SetNumberFormat("0\"" + std::to_string(i) + "\"");
  EXPECT_EQ("0\"65535\"", cell.NumberFormat());
  // A different cell is refused too, so the limit is per workbook, not per cell. After the throw
  // that cell still reads General.
  EXPECT_THROW(sheet.Cells(2, 1).SetNumberFormat("0\"one more\""), SpreadsheetError);
  EXPECT_EQ("General", sheet.Cells(2, 1).NumberFormat());
  // 0"7" was registered by the loop, so it needs no new id and goes in even at the limit.
  sheet.Cells(2, 1).SetNumberFormat("0\"7\"");
  EXPECT_EQ("0\"7\"", sheet.Cells(2, 1).NumberFormat());
}

}  // namespace
}  // namespace kendor::spreadsheet
