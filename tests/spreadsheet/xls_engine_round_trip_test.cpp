// xls_engine_round_trip_test.cpp -- the legacy engine repairs the application's own .xls output
// and gives back the workbook the .xlsx save of the same model gives: every cell's value and
// type, cached result, formula text and number format, the sheets, array ranges and names.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
#include "test_support.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ReadWithOpenpyxl;
using testing::ReadWorkbook;

void BuildWorkbook(Workbook& workbook) {
  Worksheet& first = workbook.ActiveSheet();
  Worksheet& second = workbook.Worksheets().Add(&first);
  second.SetName("Zweite Seite");
  workbook.Activate(first);
  first.Range("A1").SetValue(42);
  first.Range("A2").SetValue(-0.125);
  first.Range("A3").SetValue(1e300);
  // The engine gives text cells the text format, so that they stay text: so does the model.
  first.Range("B1:B2").SetNumberFormat("@");
  first.Range("B1").SetValue("plain");
  first.Range("B2").SetValue("Ünïcødé ☃");
  first.Range("C1").SetValue(true);
  first.Range("C2").SetValue(CellError::kNA);
  first.Range("D1").SetNumberFormat("yyyy-mm-dd");
  first.Range("D1").SetValue(45000);
  first.Range("D2").SetNumberFormat("0.00%");
  first.Range("D2").SetValue(0.5);
  first.Range("D3").SetNumberFormat("#,##0.000");
  first.Range("D3").SetValue(12345.5);
  first.Range("E1").WriteFormula("=A1*2", 84);
  first.Range("E2").WriteFormula("=B1&\"!\"", "plain!");
  first.Range("E3").WriteFormula("=NOT(C1)", false);
  first.Range("E4").WriteFormula("=C2", CellError::kNA);
  first.Range("E5").WriteFormula("=SUM(A1:A2,'Zweite Seite'!A1:B2)+Total", 84);
  first.Range("E6").WriteFormula("=IF(A1>0,VLOOKUP(1,$A$1:$B$3,2,FALSE),\"none\")", 3);
  first.Range("E7").WriteFormula("=SUMPRODUCT((A1:A3>0)*1)", 2);
  first.Range("F1").SetValue(84);
  first.Range("F2").SetValue(-0.25);
  first.Range("F1:F2").SetFormulaArray("=A1:A2*2");
  second.Range("A1").SetValue(1);
  second.Range("B2").SetNumberFormat("@");
  second.Range("B2").SetValue("zwei");
  second.Range("C1").WriteFormula("=Sheet1!A1+A1", 43);
  // Text longer than a record: SST and STRING records go on in CONTINUE records.
  std::string longText;
  for (int i = 0; i < 6000; ++i) longText += i % 3 == 0 ? "☃" : "ab";
  second.Range("D1").SetNumberFormat("@");
  second.Range("D1").SetValue(longText);
  second.Range("D2").WriteFormula("=D1", longText);
  workbook.AddExternalLink(ExternalLinkToSheets("1", {"Prices", "Costs"}, "prices.xls"));
  first.Range("E8").WriteFormula("=[1]Prices!$B$2*2+SUM([1]Costs!A1:A3)", 10);
  // Functions without a BIFF number: add-in calls by name.
  first.Range("E9").WriteFormula("=COMPLEX(3,4)", "3+4i");
  first.Range("E10").WriteFormula("=IFNA(C2,1)+MyMacro(A1)", 1);
  workbook.Names().Add("Total", "=Sheet1!$A$1:$A$3");
  workbook.Names().Add("Local", "='Zweite Seite'!$A$1", true, &second);
}

void ExpectSameWorkbook(const ReadWorkbook& actual, const ReadWorkbook& expected) {
  ASSERT_TRUE(actual.errors.empty()) << actual.errors;
  ASSERT_TRUE(expected.errors.empty()) << expected.errors;
  EXPECT_EQ(actual.epochYear, expected.epochYear);
  EXPECT_EQ(actual.sheets, expected.sheets);
  // Not the active sheet: the engine activates each sheet as it adds it (xls_save_test checks
  // that the saved file selects the active one).
  for (const auto& [key, cell] : expected.cells) {
    SCOPED_TRACE(key);
    const auto found = actual.cells.find(key);
    ASSERT_NE(found, actual.cells.end());
    EXPECT_EQ(found->second.type, cell.type);
    EXPECT_EQ(found->second.value, cell.value);
    EXPECT_EQ(found->second.cached, cell.cached);
    EXPECT_EQ(found->second.numberFormat, cell.numberFormat);
  }
  for (const auto& [key, cell] : actual.cells)
    EXPECT_EQ(expected.cells.count(key), 1u) << "extra cell " << key;
  EXPECT_EQ(actual.arrayRanges, expected.arrayRanges);
  ASSERT_EQ(actual.names.size(), expected.names.size());
  for (const auto& [key, name] : expected.names) {
    SCOPED_TRACE(key);
    ASSERT_EQ(actual.names.count(key), 1u);
    EXPECT_EQ(actual.names.at(key).formula, name.formula);
    EXPECT_EQ(actual.names.at(key).hidden, name.hidden);
  }
}

TEST(XlsEngineRoundTrip, TheLegacyEngineReadsTheSavedXlsBackWhole) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  BuildWorkbook(workbook);
  test::ScratchFolder folder;
  const auto legacy = folder.Path() / "saved.xls";
  const auto direct = folder.Path() / "direct.xlsx";
  const auto repaired = folder.Path() / "repaired.xlsx";
  workbook.SaveAs(legacy);
  ASSERT_TRUE(workbook.LastSaveNotes().messages.empty());
  workbook.SaveAs(direct);

  test::MessageLog log;
  ASSERT_EQ(test::RunRepair(legacy.string(), repaired.string(), &log), 1);
  ExpectSameWorkbook(ReadWithOpenpyxl(repaired), ReadWithOpenpyxl(direct));
}

}  // namespace
}  // namespace kendor::spreadsheet
