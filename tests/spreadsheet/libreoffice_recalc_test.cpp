// libreoffice_recalc_test.cpp -- LibreOffice opens a saved workbook and recalculates its formulas.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
#include "libreoffice_oracle.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ScratchFolder;

TEST(LibreOfficeOracle, RecalculatesTheSavedFormulas) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Range("A1").SetValue(2);
  sheet.Range("A2").SetValue(3);
  sheet.Range("A3").SetFormula("=A1*A2+1");
  sheet.Range("A4").SetFormula("=SUM(A1:A3)");
  sheet.Range("A5").SetValue(99);  // a stale cached result that recalculation must replace
  sheet.Range("A5").SetFormula("=A1+A2");
  sheet.Range("B1:B2").SetFormula("=A1*10");
  sheet.Range("C1:C2").SetFormulaArray("=A1:A2*2");
  sheet.Range("D1").SetFormula("=A2-A1");
  sheet.Range("D1").Copy(sheet.Range("D2:D3"));

  ScratchFolder folder;
  const auto file = folder.Path() / "recalc.xlsx";
  workbook.SaveAs(file);
  std::string output;
  ASSERT_EQ(test::oracle::ConvertRecalculatedToCsv(folder.Path(), "recalc.xlsx", output), 0)
      << output;
  const auto rows = test::oracle::ReadCsv(folder.Path() / "out" / "recalc.csv");
  ASSERT_GE(rows.size(), 5u) << output;
  const std::vector<std::vector<std::string>> expected = {
      {"2", "20", "4", "1"}, {"3", "30", "6", "4"}, {"7", "", "", "5"}, {"12"}, {"5"}};
  for (std::size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row + 1));
    ASSERT_GE(rows[row].size(), expected[row].size());
    for (std::size_t column = 0; column < expected[row].size(); ++column) {
      EXPECT_EQ(rows[row][column], expected[row][column]) << "column " << column + 1;
    }
  }
}

}  // namespace
}  // namespace kendor::spreadsheet
