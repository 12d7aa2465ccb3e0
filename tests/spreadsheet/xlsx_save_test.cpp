// xlsx_save_test.cpp -- workbooks built through the API, saved, and read back by openpyxl.
#include <gtest/gtest.h>

#include <fstream>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ReadWithOpenpyxl;
using testing::ReadWorkbook;
using testing::RunCommand;
using testing::ScratchFolder;

struct ExpectedCell {
  const char* key;
  const char* type;
  const char* value;
  const char* cached;
  const char* numberFormat;
};

// Builds every kind of content the engines write.
void BuildContent(Workbook& workbook) {
  Worksheet& data = workbook.ActiveSheet();
  data.SetName("Data");
  data.Range("A1").SetValue(1.5);
  data.Range("A2").SetValue("hello");
  data.Range("A3").SetNumberFormat("@");
  data.Range("A3").SetValue2("007");
  data.Range("A4").SetValue2("TRUE");
  data.Range("A5").SetValue2("#DIV/0!");
  data.Range("A6").SetValue2("2024-03-15");
  data.Range("A7").SetValue2("12%");
  data.Range("A8").SetValue2("'=not a formula");
  data.Range("A9").SetValue(-1234.5);
  data.Range("A9").SetNumberFormat("#,##0.00;[Red]-#,##0.00");
  data.Range("B1").SetValue(3);
  data.Range("B1").SetFormula("=A1*2");
  data.Range("B2:B3").SetFormula("=A1+1");
  data.Range("C1:C3").SetValue(4);
  data.Range("C1:C3").SetFormulaArray("=LEN(A1:A3)");
  data.Range("D1").SetValue(5);
  data.Range("D1").SetFormula("=A1");
  data.Range("D1").SetNumberFormat("0.00");
  data.Range("D1").Copy(data.Range("D2:D3"));
  data.Range("E1").SetValue("abc");
  data.Range("E1").SetFormula("=LOWER(\"ABC\")");
  data.Range("F1").SetNumberFormat("0.000");
  data.Range("XFD1048576").SetValue("corner");
  Worksheet& second = workbook.Worksheets().Add(&data);
  second.SetName("Zweite Übersicht");
  second.Range("B2").SetFormula("=Data!A1*10");
  workbook.Worksheets().Add(&second);
}

TEST(XlsxSave, OpenpyxlReadsBackSheetsValuesTypesFormulasAndFormats) {
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  BuildContent(workbook);
  ScratchFolder folder;
  const auto file = folder.Path() / "built.xlsx";
  workbook.SaveAs(file);
  EXPECT_TRUE(workbook.Saved());

  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  // Cached results are only what the cells held: readers that calculate are asked to.
  EXPECT_EQ(RunCommand(
                "unzip -p '" + file.string() + "' xl/workbook.xml | grep -c 'fullCalcOnLoad=\"1\"'",
                output),
            0)
      << output;
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  EXPECT_EQ(read.epochYear, 1899);
  EXPECT_EQ(read.sheets, (std::vector<std::string>{"Data", "Zweite Übersicht", "Sheet3"}));
  EXPECT_EQ(read.activeSheet, "Sheet3");

  const ExpectedCell expected[] = {
      {"Data!A1", "n", "1.5", "1.5", "General"},
      {"Data!A2", "s", "'hello'", "'hello'", "General"},
      {"Data!A3", "s", "'007'", "'007'", "@"},
      {"Data!A4", "b", "True", "True", "General"},
      {"Data!A5", "f", "'=#DIV/0!'", "'#DIV/0!'", "General"},
      {"Data!A6", "d", "2024-03-15T00:00:00", "2024-03-15T00:00:00", "yyyy-mm-dd"},
      {"Data!A7", "n", "0.12", "0.12", "0%"},
      {"Data!A8", "s", "'=not a formula'", "'=not a formula'", "General"},
      {"Data!A9", "n", "-1234.5", "-1234.5", "#,##0.00;[Red]-#,##0.00"},
      {"Data!B1", "f", "'=A1*2'", "3", "General"},
      {"Data!B2", "f", "'=A1+1'", "0", "General"},
      {"Data!B3", "f", "'=A2+1'", "0", "General"},
      {"Data!C1", "f", "'=LEN(A1:A3)'", "4", "General"},
      {"Data!C2", "n", "4", "4", "General"},
      {"Data!C3", "n", "4", "4", "General"},
      {"Data!D1", "f", "'=A1'", "5", "0.00"},
      {"Data!D2", "f", "'=A2'", "5", "0.00"},
      {"Data!D3", "f", "'=A3'", "5", "0.00"},
      {"Data!E1", "f", "'=LOWER(\"ABC\")'", "'abc'", "General"},
      {"Data!F1", "n", "None", "None", "0.000"},
      {"Data!XFD1048576", "s", "'corner'", "'corner'", "General"},
      {"Zweite Übersicht!B2", "f", "'=Data!A1*10'", "0", "General"},
  };
  for (const ExpectedCell& cell : expected) {
    SCOPED_TRACE(cell.key);
    const auto found = read.cells.find(cell.key);
    ASSERT_NE(found, read.cells.end());
    EXPECT_EQ(found->second.type, cell.type);
    EXPECT_EQ(found->second.value, cell.value);
    EXPECT_EQ(found->second.cached, cell.cached);
    EXPECT_EQ(found->second.numberFormat, cell.numberFormat);
  }
  EXPECT_EQ(read.cells.size(), std::size(expected));
  EXPECT_EQ(read.arrayRanges.at("Data!C1"), "C1:C3");
}

TEST(XlsxSave, The1904DateSystemKeepsTheDays) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.SetDate1904(true);
  Worksheet& sheet = workbook.ActiveSheet();
  sheet.Range("A1").SetValue("2024-03-15");
  sheet.Range("A2").SetValue("1904-01-02 12:00");
  sheet.Range("A3").SetValue("plain");
  for (int row = 4; row < 3000; ++row) sheet.Cells(row, 2).SetValue(row);  // a larger sheet part
  ScratchFolder folder;
  const auto file = folder.Path() / "mac.xlsx";
  workbook.SaveAs(file);

  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  EXPECT_EQ(
      RunCommand("unzip -p '" + file.string() + "' xl/workbook.xml | grep -c 'date1904=\"1\"'",
                 output),
      0)
      << output;
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  EXPECT_EQ(read.epochYear, 1904);
  EXPECT_EQ(read.cells.at("Sheet1!A1").value, "2024-03-15T00:00:00");
  EXPECT_EQ(read.cells.at("Sheet1!A2").value, "1904-01-02T12:00:00");
  EXPECT_EQ(read.cells.at("Sheet1!A3").value, "'plain'");
  EXPECT_EQ(read.cells.at("Sheet1!B2999").value, "2999");
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry);
  return entries;
}

TEST(XlsxSave, ExtensionsDecideTheFormat) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.ActiveSheet().Range("A1").SetValue(1);
  ScratchFolder folder;
  for (const char* name : {"legacy.xls", "LEGACY.XLS"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(workbook.SaveAs(folder.Path() / name), SpreadsheetError);
    EXPECT_FALSE(workbook.Saved());
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
  const auto unusual = folder.Path() / "output.dat";
  workbook.SaveAs(unusual);
  const ReadWorkbook read = ReadWithOpenpyxl(unusual);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  EXPECT_EQ(read.cells.at("Sheet1!A1").value, "1");
}

TEST(XlsxSave, AFailedSaveLeavesNoFileBehind) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  workbook.ActiveSheet().Range("A1").SetValue(1);
  ScratchFolder folder;
  // The destination is a folder: the rename over it fails after the package was written.
  const auto occupied = folder.Path() / "occupied.xlsx";
  std::filesystem::create_directory(occupied);
  try {
    workbook.SaveAs(occupied);
    ADD_FAILURE() << "saving over a folder succeeded";
  } catch (const SpreadsheetError& error) {
    EXPECT_NE(std::string(error.what()).find("occupied.xlsx"), std::string::npos) << error.what();
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::filesystem::path>{occupied});
  EXPECT_THROW(workbook.SaveAs(folder.Path() / "missing" / "out.xlsx"), SpreadsheetError);
  EXPECT_FALSE(workbook.Saved());

  // An existing file is replaced whole.
  const auto existing = folder.Path() / "existing.xlsx";
  std::ofstream(existing) << "old content";
  workbook.SaveAs(existing);
  EXPECT_TRUE(workbook.Saved());
  EXPECT_EQ(ReadWithOpenpyxl(existing).cells.at("Sheet1!A1").value, "1");
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);

  // A name near the file system's limit leaves no room for a suffix on the temporary name.
  const auto longName = folder.Path() / (std::string(245, 'n') + ".xlsx");
  workbook.SaveAs(longName);
  EXPECT_TRUE(std::filesystem::is_regular_file(longName));
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);
}

}  // namespace
}  // namespace kendor::spreadsheet
