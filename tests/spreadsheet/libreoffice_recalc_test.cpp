// libreoffice_recalc_test.cpp -- LibreOffice opens a saved workbook and recalculates its formulas.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ScratchFolder;

// Arithmetic, a sum, a stale cached result that recalculation must replace, a range formula
// and an array formula, on the first sheet; the results LibreOffice must compute for them.
void PutCommonFormulas(Worksheet& sheet) {
  sheet.Range("A1").SetValue(2);
  sheet.Range("A2").SetValue(3);
  sheet.Range("A3").SetFormula("=A1*A2+1");
  sheet.Range("A4").SetFormula("=SUM(A1:A3)");
  sheet.Range("A5").SetValue(99);
  sheet.Range("A5").SetFormula("=A1+A2");
  sheet.Range("B1:B2").SetFormula("=A1*10");
  sheet.Range("C1:C2").SetFormulaArray("=A1:A2*2");
}

std::map<std::string, std::string> CommonResultsAnd(
    std::initializer_list<std::pair<const std::string, std::string>> more) {
  std::map<std::string, std::string> results = {{"Sheet1!A3", "7"},  {"Sheet1!A4", "12"},
                                                {"Sheet1!A5", "5"},  {"Sheet1!B1", "20"},
                                                {"Sheet1!B2", "30"}, {"Sheet1!C1", "4"}};
  results.insert(more);
  return results;
}

TEST(LibreOfficeOracle, RecalculatesTheSavedFormulas) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  PutCommonFormulas(sheet);
  sheet.Range("D1").SetFormula("=A2-A1");
  sheet.Range("D1").Copy(sheet.Range("D2:D3"));

  ScratchFolder folder;
  const auto file = folder.Path() / "recalc.xlsx";
  workbook.SaveAs(file);
  testing::ExpectRecalculatedResults(
      file, folder.Path(),
      CommonResultsAnd({{"Sheet1!D1", "1"}, {"Sheet1!D2", "4"}, {"Sheet1!D3", "5"}}));
}

// The same in the Excel 97-2003 format: the compiled tokens compute what the formulas say, and
// stale cached results are replaced.
TEST(LibreOfficeOracle, RecalculatesTheFormulasOfASavedXls) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  Worksheet& other = workbook.Worksheets().Add(&sheet);
  other.SetName("Other Sheet");
  PutCommonFormulas(sheet);
  sheet.Range("D1").SetFormula("=SUMPRODUCT((A1:A2>2)*A1:A2)");
  sheet.Range("D2").SetFormula("=IF(A1>1,\"big\",\"small\")&\"!\"");
  sheet.Range("D3").SetFormula("=VLOOKUP(3,A1:B2,2,FALSE)");
  sheet.Range("D4").SetFormula("=Twice*'Other Sheet'!A1");
  sheet.Range("D5").SetFormula("=INDEX(A1:B2,2,1)+COUNTIF(A1:A5,\">2\")");
  sheet.Range("D6").SetFormula("=SUM({1,2;3,4})+ROUND(2.567,1)");
  // Functions without a BIFF number, called as add-in functions.
  sheet.Range("D7").SetFormula("=COMPLEX(3,4)");
  sheet.Range("D8").SetFormula("=IFNA(NA(),7)");
  other.Range("A1").SetValue(5);
  workbook.Names().Add("Twice", "=Sheet1!$A$1*2");

  ScratchFolder folder;
  const auto file = folder.Path() / "recalc.xls";
  workbook.SaveAs(file);
  testing::ExpectRecalculatedResults(file, folder.Path(),
                                     CommonResultsAnd({{"Sheet1!D1", "3"},
                                                       {"Sheet1!D2", "'big!'"},
                                                       {"Sheet1!D3", "30"},
                                                       {"Sheet1!D4", "20"},
                                                       {"Sheet1!D5", "7"},
                                                       {"Sheet1!D6", "12.6"},
                                                       {"Sheet1!D7", "'3+4i'"},
                                                       {"Sheet1!D8", "7"}}));
}

}  // namespace
}  // namespace kendor::spreadsheet
