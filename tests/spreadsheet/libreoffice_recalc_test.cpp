// libreoffice_recalc_test.cpp -- LibreOffice opens a saved workbook and recalculates its formulas.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"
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
  testing::ExpectRecalculatedResults(file, folder.Path(),
                                     {{"Sheet1!A3", "7"},
                                      {"Sheet1!A4", "12"},
                                      {"Sheet1!A5", "5"},
                                      {"Sheet1!B1", "20"},
                                      {"Sheet1!B2", "30"},
                                      {"Sheet1!C1", "4"},
                                      {"Sheet1!D1", "1"},
                                      {"Sheet1!D2", "4"},
                                      {"Sheet1!D3", "5"}});
}

}  // namespace
}  // namespace kendor::spreadsheet
