// text_entry_test.cpp -- what text put into a cell's Value becomes.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

struct EntryCase {
  const char* text;
  Variant value;
  const char* numberFormat;  // after the entry into a General cell
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class TextEntry : public testing::TestWithParam<EntryCase> {};

// Each case enters its text into cell (2,3) of a new workbook's active sheet, which starts with
// the General format. It then checks the resulting value, the format the entry gave the cell, and
// that no formula was created.
TEST_P(TextEntry, ConvertsInAGeneralCell) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(2, 3);
  cell.SetValue2(GetParam().text);
  const Variant value = cell.Value();
  // Numbers are compared with EXPECT_DOUBLE_EQ because results such as 0.02 from "2E-2" or -0.025
  // from "-2.5%" need not be bit-identical. The ASSERT on the type stops Number() from being
  // called on a non-number.
  if (GetParam().value.GetType() == Variant::Type::kNumber) {
    ASSERT_EQ(value.GetType(), Variant::Type::kNumber);
    EXPECT_DOUBLE_EQ(value.Number(), GetParam().value.Number());
  } else {
    EXPECT_EQ(value, GetParam().value);
  }
  // How a number is written picks the cell's new format. An exponent gives "0.00E+00", group
  // commas give "#,##0" (or "#,##0.00" with decimals), and a percent sign gives "0%" (or "0.00%"
  // with decimals). Anything else stays General.
  EXPECT_EQ(cell.NumberFormat(), GetParam().numberFormat);
  EXPECT_FALSE(cell.HasFormula());
}

// Signs, a bare leading or trailing dot, surrounding spaces and leading zeros all still convert,
// and none of them changes the General format.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TextEntry,
    testing::Values(EntryCase{"42", 42, "General"}, EntryCase{"-3.25", -3.25, "General"},
                    EntryCase{"+7", 7, "General"}, EntryCase{".5", 0.5, "General"},
                    EntryCase{"5.", 5, "General"}, EntryCase{" 12 ", 12, "General"},
                    EntryCase{"1.5e3", 1500, "0.00E+00"}, EntryCase{"2E-2", 0.02, "0.00E+00"},
                    EntryCase{"1,234", 1234, "#,##0"},
                    EntryCase{"-1,234,567.5", -1234567.5, "#,##0.00"}, EntryCase{"12%", 0.12, "0%"},
                    EntryCase{"-2.5%", -0.025, "0.00%"}, EntryCase{"007", 7, "General"}));

// These stay text. Commas that do not split three-digit groups stay text, as do incomplete
// exponents and "1e999", which is beyond a double's range. Impossible or unpadded dates stay text,
// and so do dates before 1900-01-01 and an hour of 25. A leading space also stops TRUE from being
// read as a boolean.
INSTANTIATE_TEST_SUITE_P(
    StayText, TextEntry,
    testing::Values(EntryCase{"12,34", "12,34", "General"},
                    EntryCase{"1,2345", "1,2345", "General"}, EntryCase{",123", ",123", "General"},
                    EntryCase{"1e", "1e", "General"}, EntryCase{"1.2.3", "1.2.3", "General"},
                    EntryCase{"%5", "%5", "General"}, EntryCase{"-", "-", "General"},
                    EntryCase{".", ".", "General"}, EntryCase{"1e999", "1e999", "General"},
                    EntryCase{"abc", "abc", "General"}, EntryCase{" TRUE", " TRUE", "General"},
                    EntryCase{"#N/A!", "#N/A!", "General"},
                    EntryCase{"2024-02-30", "2024-02-30", "General"},
                    EntryCase{"1899-12-31", "1899-12-31", "General"},
                    EntryCase{"2024-1-5", "2024-1-5", "General"},
                    EntryCase{"2024-01-05T25:00", "2024-01-05T25:00", "General"}));

// Booleans and error names are matched without regard to case. A leading apostrophe is dropped and
// the rest is kept as text, even "=A1"; so "''" keeps a single apostrophe. Empty text gives an
// empty Variant.
INSTANTIATE_TEST_SUITE_P(
    Literals, TextEntry,
    testing::Values(EntryCase{"TRUE", true, "General"}, EntryCase{"false", false, "General"},
                    EntryCase{"#NULL!", CellError::kNull, "General"},
                    EntryCase{"#div/0!", CellError::kDiv0, "General"},
                    EntryCase{"#VALUE!", CellError::kValue, "General"},
                    EntryCase{"#REF!", CellError::kRef, "General"},
                    EntryCase{"#NAME?", CellError::kName, "General"},
                    EntryCase{"#NUM!", CellError::kNum, "General"},
                    EntryCase{"#N/A", CellError::kNA, "General"},
                    EntryCase{"'0042", "0042", "General"}, EntryCase{"'=A1", "=A1", "General"},
                    EntryCase{"''", "'", "General"}, EntryCase{"", Variant(), "General"}));

// Dates become 1900-based serials: 1900-02-28 is 59 and 1900-03-01 is 61, so no date here maps to
// 60. A time adds a fraction of a day (12:00 adds 0.5, 30 seconds adds 30/86400). Giving seconds
// turns the format's "hh:mm" into "hh:mm:ss".
INSTANTIATE_TEST_SUITE_P(Dates, TextEntry,
                         testing::Values(EntryCase{"1900-01-01", 1, "yyyy-mm-dd"},
                                         EntryCase{"1900-02-28", 59, "yyyy-mm-dd"},
                                         EntryCase{"1900-03-01", 61, "yyyy-mm-dd"},
                                         EntryCase{"2024-03-15", 45366, "yyyy-mm-dd"},
                                         EntryCase{"9999-12-31", 2958465, "yyyy-mm-dd"},
                                         EntryCase{"2024-03-15T12:00", 45366.5, "yyyy-mm-dd hh:mm"},
                                         EntryCase{"2024-03-15 06:00:30", 45366.25 + 30.0 / 86400,
                                                   "yyyy-mm-dd hh:mm:ss"},
                                         EntryCase{"2024-03-15T00:00:00.5", 45366 + 0.5 / 86400,
                                                   "yyyy-mm-dd hh:mm:ss"}));

// The same cell is reused in every pass, and "@" is set before each entry. With that format every
// text is kept exactly as typed: the apostrophe in "'x" stays, and "=(" is neither parsed nor
// rejected.
TEST(TextEntryRules, ATextFormattedCellKeepsTheText) {
  Application application;
  Worksheet& sheet = application.Workbooks().Add().ActiveSheet();
  for (const char* text : {"007", "TRUE", "#N/A", "2024-03-15", "12%", "'x", "=SUM(A1:A2)", "=("}) {
    SCOPED_TRACE(text);
    Range cell = sheet.Cells(1, 1);
    cell.SetNumberFormat("@");
    cell.SetValue(text);
    EXPECT_EQ(cell.Value(), Variant(text));
    EXPECT_EQ(cell.NumberFormat(), "@");
    EXPECT_FALSE(cell.HasFormula());
  }
}

// A cell that already has a format other than General still converts "12%" to 0.12, but its own
// format is kept.
TEST(TextEntryRules, AFormattedCellKeepsItsFormat) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(1, 1);
  cell.SetNumberFormat("0.000");
  cell.SetValue("12%");
  EXPECT_DOUBLE_EQ(cell.Value().Number(), 0.12);
  EXPECT_EQ(cell.NumberFormat(), "0.000");
}

// In the 1904 system each serial is 1462 smaller than in the 1900 system; for example, 2024-03-15
// gives 45366 - 1462 = 43904. A date before 1904-01-01 would be negative, so it stays text.
TEST(TextEntryRules, DatesCountFrom1904InA1904Workbook) {
  const std::pair<const char*, double> cases[] = {
      {"1904-01-01", 0}, {"1904-01-02", 1}, {"2024-03-15", 45366 - 1462}, {"1903-12-31", -1}};
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.SetDate1904(true);
  for (const auto& [text, serial] : cases) {
    SCOPED_TRACE(text);
    Range cell = workbook.ActiveSheet().Cells(1, 1);
    cell.SetValue(text);
    if (serial < 0) {
      EXPECT_EQ(cell.Value(), Variant(text));
    } else {
      EXPECT_EQ(cell.Value(), Variant(serial));
    }
  }
}

// A formula entry keeps the cell's previous value, 5, as its cached result. Text that fails to
// parse throws SpreadsheetError and leaves the earlier formula in place.
TEST(TextEntryRules, ALeadingEqualsSignEntersAFormula) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(1, 1);
  cell.SetValue(5);
  cell.SetValue("=1+2");
  EXPECT_TRUE(cell.HasFormula());
  EXPECT_EQ(cell.Value(), Variant(5));  // the previous value is the cached result
  EXPECT_THROW(cell.SetValue("=1+"), SpreadsheetError);
  EXPECT_TRUE(cell.HasFormula());
}

}  // namespace
}  // namespace kendor::spreadsheet
