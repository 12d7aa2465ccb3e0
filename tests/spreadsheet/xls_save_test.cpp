// xls_save_test.cpp -- workbooks saved as .xls and read back by xlrd, an independent reader of
// the compound file and of the BIFF8 records.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ReadWithXlrd;
using testing::ScratchFolder;

// Everything xlrd lists for the file is expected, and nothing else: a missing and an extra line
// both fail, each named.
void ExpectListing(const std::filesystem::path& file, const std::vector<std::string>& expected) {
  const testing::XlrdListing read = ReadWithXlrd(file);
  // ASSERT_TRUE in a void helper returns only from the helper, so a listing with reader errors
  // stops the comparison but the calling test keeps running, and the errors text is printed.
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  // A multiset keeps one entry per expected line, so two identical expected lines each need their
  // own read line; erasing by iterator removes just the one copy that was matched.
  std::multiset<std::string> missing(expected.begin(), expected.end());
  std::vector<std::string> extra;
  // Each line xlrd prints uses up one matching expected entry; a line with no entry left goes to
  // extra. For example, expected {x, y} and read {x, x} leaves y missing and the second x extra.
  for (const std::string& line : read.lines) {
    const auto found = missing.find(line);
    if (found == missing.end()) {
      extra.push_back(line);
    } else {
      missing.erase(found);
    }
  }
  // ADD_FAILURE is non-fatal, so every missing and every extra line is reported in one run, not
  // just the first.
  for (const std::string& line : missing) ADD_FAILURE() << "missing: " << line;
  for (const std::string& line : extra) ADD_FAILURE() << "extra: " << line;
}

// One save covers numbers, texts, booleans, errors, number formats, formula results, an array
// formula, and texts long enough to span records, all read back by xlrd.
TEST(XlsSave, ValuesTypesFormatsAndFormulaResultsReadBackByXlrd) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& first = workbook.ActiveSheet();
  Worksheet& second = workbook.Worksheets().Add(&first);
  // A sheet name outside ASCII, so the sheet list must carry it as Unicode.
  second.SetName("Données");
  first.Range("A1").SetValue(42);
  first.Range("A2").SetValue(0.1);
  // Extreme and large magnitudes must survive as doubles: xlrd prints 1e300 as 1e+300 and
  // 123456789012.0 with every digit.
  first.Range("A3").SetValue(1e300);
  first.Range("A4").SetValue(-7.25);
  first.Range("A5").SetValue(123456789012.0);
  first.Range("B1").SetValue("plain");
  // B1 and B3 hold the same text, so the same string is stored twice in the workbook's string
  // table or shared between the cells; either way each cell must read back as plain.
  first.Range("B2").SetValue("Ünïcødé ☃");
  first.Range("B3").SetValue("plain");
  first.Range("C1").SetValue(true);
  first.Range("C2").SetValue(CellError::kDiv0);
  // The format is set before the value. With date mode 0, serial 45000 reads back as 2023-03-15
  // and 45000.5 as the same day at noon, because xlrd types a cell as a date from its format.
  first.Range("D1").SetNumberFormat("yyyy-mm-dd");
  first.Range("D1").SetValue(45000);
  first.Range("D2").SetNumberFormat("m/d/yy h:mm");
  first.Range("D2").SetValue(45000.5);
  first.Range("D3").SetNumberFormat("0.00%");
  first.Range("D3").SetValue(0.25);
  first.Range("D4").SetNumberFormat("#,##0.000");
  first.Range("D4").SetValue(1234.5);
  // G1 gets a format and no value, so it must still be written and read back as a blank carrying
  // format 0.0.
  first.Range("G1").SetNumberFormat("0.0");
  // WriteFormula takes the formula and the result it holds; xlrd lists that held result, so E1
  // reads 84.0 and E4 reads the error.
  first.Range("E1").WriteFormula("=A1*2", 84);
  first.Range("E2").WriteFormula("=B1&\"!\"", "plain!");
  first.Range("E3").WriteFormula("=C1", true);
  first.Range("E4").WriteFormula("=1/0", CellError::kDiv0);
  first.Range("F1").SetValue(84);
  first.Range("F2").SetValue(0.2);
  // The array formula over F1:F2 keeps the values already in the cells (84 and 0.2) as its
  // results.
  first.Range("F1:F2").SetFormulaArray("=A1:A2*2");
  // A string longer than one record, of characters that need two bytes, and enough strings
  // for several index buckets.
  std::string longText;
  // 5000 alternating characters, each two bytes when stored as 16-bit text, give about 10000
  // bytes, more than one record carries, so the text must continue across records.
  for (int i = 0; i < 5000; ++i) longText += i % 2 == 0 ? "é" : "☃";
  second.Range("A1").SetValue(longText);
  // 9003 one-byte characters; the trailing "end" shows the text's tail survives the split.
  const std::string longPlainText = std::string(9000, 'x') + "end";  // split a byte a character
  second.Range("A2").SetValue(longPlainText);
  // The formula result is the same long text, so it has to be carried in the result records, not
  // only in the string table.
  second.Range("C1").WriteFormula("=A1",
                                  longText);  // a formula result in STRING and CONTINUE records
  // Cells takes row then column, so this fills B2 to B301 with 300 different texts.
  for (int i = 1; i <= 300; ++i) second.Cells(i + 1, 2).SetValue("text " + std::to_string(i));
  // The third field of a sheet line marks the active sheet, so activating the second sheet makes
  // Données 1 and Sheet1 0.
  workbook.Activate(second);

  ScratchFolder folder;
  const auto file = folder.Path() / "values.xls";
  // The .xls extension selects the legacy format.
  workbook.SaveAs(file);

  // Each line is tab-separated: kind, sheet, cell, type, value as xlrd prints it, and number
  // format. datemode 0 is the 1900 date system.
  std::vector<std::string> expected = {
      "datemode\t0",
      "sheet\tSheet1\t0",
      "sheet\tDonnées\t1",
      "cell\tSheet1\tA1\tnumber\t42.0\tGeneral",
      "cell\tSheet1\tA2\tnumber\t0.1\tGeneral",
      "cell\tSheet1\tA3\tnumber\t1e+300\tGeneral",
      "cell\tSheet1\tA4\tnumber\t-7.25\tGeneral",
      "cell\tSheet1\tA5\tnumber\t123456789012.0\tGeneral",
      "cell\tSheet1\tB1\ttext\tplain\tGeneral",
      "cell\tSheet1\tB2\ttext\tÜnïcødé ☃\tGeneral",
      "cell\tSheet1\tB3\ttext\tplain\tGeneral",
      "cell\tSheet1\tC1\tbool\tTRUE\tGeneral",
      "cell\tSheet1\tC2\terror\t#DIV/0!\tGeneral",
      "cell\tSheet1\tD1\tdate\t2023-03-15T00:00:00\tyyyy-mm-dd",
      "cell\tSheet1\tD2\tdate\t2023-03-15T12:00:00\tm/d/yy h:mm",
      "cell\tSheet1\tD3\tnumber\t0.25\t0.00%",
      "cell\tSheet1\tD4\tnumber\t1234.5\t#,##0.000",
      "cell\tSheet1\tE1\tnumber\t84.0\tGeneral",
      "cell\tSheet1\tE2\ttext\tplain!\tGeneral",
      "cell\tSheet1\tE3\tbool\tTRUE\tGeneral",
      "cell\tSheet1\tE4\terror\t#DIV/0!\tGeneral",
      "cell\tSheet1\tF1\tnumber\t84.0\tGeneral",
      "cell\tSheet1\tF2\tnumber\t0.2\tGeneral",
      "cell\tSheet1\tG1\tblank\t\t0.0",
      "cell\tDonnées\tA1\ttext\t" + longText + "\tGeneral",
      "cell\tDonnées\tA2\ttext\t" + longPlainText + "\tGeneral",
      "cell\tDonnées\tC1\ttext\t" + longText + "\tGeneral",
  };
  // The same 300 cells as the fill loop above: row i + 1 in column B, text "text i".
  for (int i = 1; i <= 300; ++i) {
    expected.push_back("cell\tDonnées\tB" + std::to_string(i + 1) + "\ttext\ttext " +
                       std::to_string(i) + "\tGeneral");
  }
  ExpectListing(file, expected);
  // Everything fits the legacy format, so the save leaves no notes.
  EXPECT_TRUE(workbook.LastSaveNotes().messages.empty());
}

// What the legacy sheet cannot hold: cells past it are left out and counted, formulas it cannot
// express keep their results as plain values and are counted.
TEST(XlsSave, WhatTheFormatCannotHoldIsLeftOutAndReported) {
  // The legacy grid ends at row 65536 and column IV, so the cells set here sit just inside and
  // just past each edge.
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  // The 1904 date system must come out as datemode 1.
  workbook.SetDate1904(true);
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Range("A1").SetValue(1);
  sheet.Range("A65536").SetValue(2);
  sheet.Range("IV1").SetValue(3);
  // The cells left out are A65537, IW1 and the format-only XFD1048576: cellsOutsideSheet 3.
  sheet.Range("A65537").SetValue("past the last row");
  sheet.Range("IW1").SetValue(true);
  sheet.Range("XFD1048576").SetNumberFormat("0.0");
  // Saved as values are B1, B2 and the array C1:C2: formulasAsValues 3. B3 and the CONCAT call in
  // B4 are kept as formulas. In every case xlrd lists the held result.
  sheet.Range("B1").WriteFormula("=SUM(A1:A70000)", 7);       // a reference past the rows
  sheet.Range("B2").WriteFormula("=NoSuchName&\"b\"", "ab");  // a name the workbook does not define
  sheet.Range("B4").WriteFormula("=CONCAT(\"a\",\"b\")", "ab");  // an add-in call: kept
  sheet.Range("B3").WriteFormula("=A1+2", 3);
  sheet.Range("C1").SetValue(0);
  // C1 holds 0 from the line before and reads back as 0.0. C2 has no result, so it is not listed.
  sheet.Range("C1:C2").SetFormulaArray("=IW1:IW2");  // an array formula past the columns

  ScratchFolder folder;
  // Extensions are matched in any letter case. Each save recomputes the notes, so both passes
  // expect the same counts.
  for (const char* name : {"limits.xls", "limits.XLW"}) {
    SCOPED_TRACE(name);
    const auto file = folder.Path() / name;
    workbook.SaveAs(file);
    ExpectListing(file, {
                            "datemode\t1",
                            "sheet\tSheet1\t1",
                            "cell\tSheet1\tA1\tnumber\t1.0\tGeneral",
                            "cell\tSheet1\tA65536\tnumber\t2.0\tGeneral",
                            "cell\tSheet1\tIV1\tnumber\t3.0\tGeneral",
                            "cell\tSheet1\tB1\tnumber\t7.0\tGeneral",
                            "cell\tSheet1\tB2\ttext\tab\tGeneral",
                            "cell\tSheet1\tB4\ttext\tab\tGeneral",
                            "cell\tSheet1\tB3\tnumber\t3.0\tGeneral",
                            "cell\tSheet1\tC1\tnumber\t0.0\tGeneral",
                        });
    const Workbook::SaveNotes& notes = workbook.LastSaveNotes();
    EXPECT_EQ(notes.cellsOutsideSheet, 3);
    EXPECT_EQ(notes.formulasAsValues, 3);
    // The first message counts the cells left out and the second counts the formulas saved as
    // values.
    ASSERT_EQ(notes.messages.size(), 2u);
    EXPECT_NE(notes.messages[0].find("3 cell(s)"), std::string::npos) << notes.messages[0];
    EXPECT_NE(notes.messages[1].find("3 formula(s)"), std::string::npos) << notes.messages[1];
  }
  // A save that needs no change clears the notes.
  sheet.Range("IW1").SetValue(CellError::kNA);
  const auto plain = folder.Path() / "plain.xlsx";
  workbook.SaveAs(plain);
  EXPECT_EQ(workbook.LastSaveNotes().cellsOutsideSheet, 0);
  EXPECT_TRUE(workbook.LastSaveNotes().messages.empty());
}

// The format holds 4050 XFs, 15 of them style XFs: the number formats past 4035 show General.
TEST(XlsSave, NumberFormatsPastTheXfLimitShowGeneral) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  // Rows 1 to 4039 each add a distinct format; with General that makes 4040. The 4035 cell XFs
  // leave room for General and 4034 custom formats, so rows 4035 to 4039 (5 cells) fall back to
  // General.
  constexpr int kFormats = 4040;  // General is the first format
  std::vector<std::string> expected = {"datemode\t0", "sheet\tSheet1\t1"};
  for (int row = 1; row < kFormats; ++row) {
    // The quoted literal makes every code distinct, for example "n7"0 for row 7.
    const std::string code = "\"n" + std::to_string(row) + "\"0";
    sheet.Cells(row, 1).SetNumberFormat(code);
    sheet.Cells(row, 1).SetValue(row);
    expected.push_back("cell\tSheet1\tA" + std::to_string(row) + "\tnumber\t" +
                       std::to_string(row) + ".0\t" + (row < 4035 ? code : "General"));
  }
  ScratchFolder folder;
  const auto file = folder.Path() / "formats.xls";
  workbook.SaveAs(file);
  ExpectListing(file, expected);
  // One message, counting the 5 cells whose formats were dropped.
  ASSERT_EQ(workbook.LastSaveNotes().messages.size(), 1u);
  EXPECT_NE(workbook.LastSaveNotes().messages[0].find("5 cell(s)"), std::string::npos);
}

TEST(XlsSave, DefinedNamesReferToTheirSheets) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& first = workbook.ActiveSheet();
  Worksheet& second = workbook.Worksheets().Add(&first);
  second.SetName("Other Sheet");
  first.Range("A1:A3").SetValue(1);
  Names& names = workbook.Names();
  names.Add("Total", "=Sheet1!$A$1:$A$3");
  // The arguments after the formula are visibility and scope sheet: passing false for Hidden reads
  // back as hidden flag 1, and a scope sheet becomes that sheet's name in the second field.
  names.Add("Local", "='Other Sheet'!$B$2", true, &second);
  names.Add("Hidden", "=Sheet1!$C$1", false);
  // The built-in print area is scoped to Sheet1, and xlrd lists it without its _xlnm. prefix.
  names.Add("_xlnm.Print_Area", "=Sheet1!$A$1:$B$2", true, &first);
  names.Add("Constant", "=0.5*2");
  names.Add("TooFar", "=Sheet1!$A$1:$A$70000");  // past the legacy sheet: saved as #REF!
  first.Range("B1").WriteFormula("=SUM(Total)", 3);
  second.Range("A1").WriteFormula("=Local+Sheet1!A1", 0);

  ScratchFolder folder;
  const auto file = folder.Path() / "names.xls";
  workbook.SaveAs(file);
  // Name lines give scope (empty for workbook scope), name, hidden flag, and the area as
  // zero-based half-open rows then columns: $A$1:$A$3 gives 0:3,0:1. A name with no area is listed
  // by its formula's byte length.
  ExpectListing(file, {
                          "datemode\t0",
                          "sheet\tSheet1\t0",
                          "sheet\tOther Sheet\t1",
                          "cell\tSheet1\tA1\tnumber\t1.0\tGeneral",
                          "cell\tSheet1\tA2\tnumber\t1.0\tGeneral",
                          "cell\tSheet1\tA3\tnumber\t1.0\tGeneral",
                          "cell\tSheet1\tB1\tnumber\t3.0\tGeneral",
                          "cell\tOther Sheet\tA1\tnumber\t0.0\tGeneral",
                          "name\t\tTotal\t0\tSheet1!0:3,0:1",
                          "name\tOther Sheet\tLocal\t0\tOther Sheet!1:2,1:2",
                          "name\t\tHidden\t1\tSheet1!0:1,2:3",
                          "name\tSheet1\tPrint_Area\t0\tSheet1!0:2,0:2",
                          "name\t\tConstant\t0\tbytes=13",
                          "name\t\tTooFar\t0\tbytes=2",
                      });
  // The single message counts the one name, TooFar, that was saved as #REF!.
  ASSERT_EQ(workbook.LastSaveNotes().messages.size(), 1u);
  EXPECT_NE(workbook.LastSaveNotes().messages[0].find("1 defined name(s)"), std::string::npos);
}

}  // namespace
}  // namespace kendor::spreadsheet
