// libreoffice_recalc_test.cpp -- LibreOffice opens a saved workbook and recalculates its formulas.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::RunCommand;
using testing::ScratchFolder;
using testing::WriteRecalculatingProfile;

std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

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
  WriteRecalculatingProfile(folder.Path() / "profile");
  std::string output;
  const int status = RunCommand("cd '" + folder.Path().string() +
                                    "' && timeout 300 soffice --headless --norestore "
                                    "-env:UserInstallation=file://" +
                                    (folder.Path() / "profile").string() +
                                    " --convert-to csv --outdir out recalc.xlsx",
                                output);
  ASSERT_EQ(status, 0) << output;
  const auto rows = ReadCsv(folder.Path() / "out" / "recalc.csv");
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
