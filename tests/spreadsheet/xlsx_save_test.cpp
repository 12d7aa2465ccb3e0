// xlsx_save_test.cpp -- workbooks built through the API, saved, and read back by openpyxl.
#include <gtest/gtest.h>

#include <fstream>

#include "kendor/spreadsheet/application.h"
#include "kendor/spreadsheet/number_formats.h"
#include "name_expectations.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ReadWithOpenpyxl;
using testing::ReadWorkbook;
using testing::RunCommand;
using testing::ScratchFolder;

// One row of expectations. Key is sheet!cell, or just the cell where a test adds the sheet prefix.
// Type is the reader's letter code. Value and cached are the reader's printed forms of the stored
// content and the cached result. numberFormat is the format code.
struct ExpectedCell {
  const char* key;
  const char* type;
  const char* value;
  const char* cached;
  const char* numberFormat;
};

// Builds every kind of content the engines write.
void BuildContent(Workbook& workbook) {
  // SetValue2 below parses text the way typed input is parsed: "007" under the text format @ stays
  // text, "TRUE" becomes a boolean, "#DIV/0!" an error, the date a date formatted yyyy-mm-dd,
  // "12%" 0.12 formatted 0%, and a leading apostrophe makes plain text without the apostrophe.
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
  // A value set before the formula becomes its cached result: B1 reads back with cached 3.
  data.Range("B1").SetValue(3);
  data.Range("B1").SetFormula("=A1*2");
  // One relative formula over two cells: B3 gets =A2+1. No value is set, so neither cell has a
  // cached result.
  data.Range("B2:B3").SetFormula("=A1+1");
  data.Range("C1:C3").SetValue(4);
  // Only the top-left cell of an array reads as a formula; C2 and C3 read as the plain values 4,
  // and the array range C1:C3 is recorded on C1.
  data.Range("C1:C3").SetFormulaArray("=LEN(A1:A3)");
  data.Range("D1").SetValue(5);
  data.Range("D1").SetFormula("=A1");
  data.Range("D1").SetNumberFormat("0.00");
  // Copying shifts the relative reference (D2 =A2, D3 =A3) and carries the format 0.00 and the
  // cached 5.
  data.Range("D1").Copy(data.Range("D2:D3"));
  data.Range("E1").SetValue("abc");
  data.Range("E1").SetFormula("=LOWER(\"ABC\")");
  // A cell with a format and no value is still saved and reads back with value None.
  data.Range("F1").SetNumberFormat("0.000");
  data.Range("G1").SetValue(2);
  data.Range("G1").SetFormulaArray("=SUM(B1:B2)");
  // The last cell of the grid must be writable and read back.
  data.Range("XFD1048576").SetValue("corner");
  Worksheet& second = workbook.Worksheets().Add(&data);
  second.SetName("Zweite Übersicht");
  second.Range("B2").SetFormula("=Data!A1*10");
  // The third sheet gets the default name Sheet3, and the expectations below show it ends up as
  // the active sheet.
  workbook.Worksheets().Add(&second);
}

TEST(XlsxSave, OpenpyxlReadsBackSheetsValuesTypesFormulasAndFormats) {
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  BuildContent(workbook);
  ScratchFolder folder;
  const auto file = folder.Path() / "built.xlsx";
  workbook.SaveAs(file);
  // A successful SaveAs marks the workbook as saved.
  EXPECT_TRUE(workbook.Saved());

  std::string output;
  // unzip -tq checks every archive entry and exits 0 only if all are intact.
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  // Cached results are only what the cells held: readers that calculate are asked to.
  EXPECT_EQ(RunCommand(
                "unzip -p '" + file.string() + "' xl/workbook.xml | grep -c 'fullCalcOnLoad=\"1\"'",
                output),
            0)
      << output;
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  // openpyxl reports the 1900 date system's epoch year as 1899.
  EXPECT_EQ(read.epochYear, 1899);
  EXPECT_EQ(read.sheets, (std::vector<std::string>{"Data", "Zweite Übersicht", "Sheet3"}));
  EXPECT_EQ(read.activeSheet, "Sheet3");

  const ExpectedCell expected[] = {
      {"Data!A1", "n", "1.5", "1.5", "General"},
      {"Data!A2", "s", "'hello'", "'hello'", "General"},
      {"Data!A3", "s", "'007'", "'007'", "@"},
      {"Data!A4", "b", "True", "True", "General"},
      {"Data!A5", "e", "'#DIV/0!'", "'#DIV/0!'", "General"},
      {"Data!A6", "d", "2024-03-15T00:00:00", "2024-03-15T00:00:00", "yyyy-mm-dd"},
      {"Data!A7", "n", "0.12", "0.12", "0%"},
      {"Data!A8", "s", "'=not a formula'", "'=not a formula'", "General"},
      {"Data!A9", "n", "-1234.5", "-1234.5", "#,##0.00;[Red]-#,##0.00"},
      {"Data!B1", "f", "'=A1*2'", "3", "General"},
      // A formula with no computed result is saved without one: none is claimed.
      {"Data!B2", "f", "'=A1+1'", "None", "General"},
      {"Data!B3", "f", "'=A2+1'", "None", "General"},
      {"Data!C1", "f", "'=LEN(A1:A3)'", "4", "General"},
      {"Data!C2", "n", "4", "4", "General"},
      {"Data!C3", "n", "4", "4", "General"},
      {"Data!D1", "f", "'=A1'", "5", "0.00"},
      {"Data!D2", "f", "'=A2'", "5", "0.00"},
      {"Data!D3", "f", "'=A3'", "5", "0.00"},
      {"Data!E1", "f", "'=LOWER(\"ABC\")'", "'abc'", "General"},
      {"Data!F1", "n", "None", "None", "0.000"},
      {"Data!G1", "f", "'=SUM(B1:B2)'", "2", "General"},
      {"Data!XFD1048576", "s", "'corner'", "'corner'", "General"},
      {"Zweite Übersicht!B2", "f", "'=Data!A1*10'", "None", "General"},
  };
  // ASSERT_NE stops the test at the first key the reader did not return, so later cells are not
  // checked against a missing entry.
  for (const ExpectedCell& cell : expected) {
    SCOPED_TRACE(cell.key);
    const auto found = read.cells.find(cell.key);
    ASSERT_NE(found, read.cells.end());
    EXPECT_EQ(found->second.type, cell.type);
    EXPECT_EQ(found->second.value, cell.value);
    EXPECT_EQ(found->second.cached, cell.cached);
    EXPECT_EQ(found->second.numberFormat, cell.numberFormat);
  }
  // Matching the count too means the reader found no cell beyond those listed.
  EXPECT_EQ(read.cells.size(), std::size(expected));
  EXPECT_EQ(read.arrayRanges.at("Data!C1"), "C1:C3");
  // A one-cell array still records its range.
  EXPECT_EQ(read.arrayRanges.at("Data!G1"), "G1");
}

TEST(XlsxSave, The1904DateSystemKeepsTheDays) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  // With the 1904 system the same dates must keep their days, not shift by the difference between
  // the two epochs.
  workbook.SetDate1904(true);
  Worksheet& sheet = workbook.ActiveSheet();
  // SetValue parses these texts into dates, which read back as datetimes; "plain" stays text.
  sheet.Range("A1").SetValue("2024-03-15");
  sheet.Range("A2").SetValue("1904-01-02 12:00");
  sheet.Range("A3").SetValue("plain");
  // Rows 4 to 2999 in column B, so B2999 holds 2999.
  for (int row = 4; row < 3000; ++row) sheet.Cells(row, 2).SetValue(row);  // a larger sheet part
  ScratchFolder folder;
  const auto file = folder.Path() / "mac.xlsx";
  workbook.SaveAs(file);

  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  // The workbook part must carry the 1904 flag, or every date would read back shifted.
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

// Cached results of every type, plain error cells and texts that XML cannot carry as they are.
// openpyxl's data_only view shows the cached results; its shared-string reader decodes only the
// _x005F_ escape, so other characters escaped as _xHHHH_ read back in that form (applications
// that load the package decode them).
TEST(XlsxSave, EveryValueTypeAndCachedResultReadsBack) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  // The characters &, <, > and ' must be escaped in the workbook part and still read back as the
  // same name.
  sheet.SetName("R&D <'Q1'>");
  sheet.Range("A1").SetValue(true);
  // As above, the value set first is the cached result: TRUE for =1<2, the error for =NA().
  sheet.Range("A1").SetFormula("=1<2");
  sheet.Range("A2").SetValue(false);
  sheet.Range("A2").SetFormula("=1>2");
  sheet.Range("A3").SetValue(CellError::kNA);
  sheet.Range("A3").SetFormula("=NA()");
  sheet.Range("A4").SetValue(CellError::kDiv0);
  sheet.Range("A4").SetFormula("=1/0");
  // Errors without a formula are saved as error cells, type e.
  sheet.Range("A5").SetValue(CellError::kNA);
  sheet.Range("A6").SetValue(CellError::kRef);
  sheet.Range("A7").SetValue(false);
  sheet.Range("B1").SetValue("first");
  sheet.Range("B2").SetValue("second");
  sheet.Range("B1:B2").SetFormulaArray("=C1:C2&\"\"");
  // A text that already looks like an escape has to be saved with its underscore escaped, so
  // readers decode it back to the text as typed.
  sheet.Range("C1").SetValue("_x0041_");
  // The literal is split so that the hex escapes end before b and c, which are hex digits and
  // would otherwise be read as part of the escape.
  sheet.Range("C2").SetValue(
      "a\x01"
      "b\x1F"
      "c");
  // Leading and trailing white space must survive the round trip; see the xml:space check below.
  sheet.Range("C3").SetValue("  padded\t");
  // The carriage return is escaped as _x000D_ and the newline is kept, as the expected C4 shows.
  sheet.Range("C4").SetValue("line\r\nbreak");
  sheet.Range("C5").SetValue("a&b<c>\"d'e");
  sheet.Range("C6").SetValue("_x0041_");          // the same text again: one shared string
  sheet.Range("C7").SetValue("x_x12_y_X0041_z");  // no escape sequence: kept as typed
  sheet.Range("D1").SetValue(0.1);
  sheet.Range("D2").SetValue(-2.5e-300);
  // This value has no exact double; the nearest one reads back as 123456789012345680.
  sheet.Range("D3").SetValue(123456789012345678.0);
  sheet.Range("E1").SetValue(" lead");
  // E1 has a cached result with a leading space. E2 has none, so it reads back as None.
  sheet.Range("E1").SetFormula("=\" lead\"");
  sheet.Range("E2").SetFormula("=\"a&b\"");
  ScratchFolder folder;
  const auto file = folder.Path() / "kinds.xlsx";
  workbook.SaveAs(file);

  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  // Readers that strip white space around texts keep it only where the element says so.
  EXPECT_EQ(RunCommand("unzip -p '" + file.string() +
                           "' xl/sharedStrings.xml | grep -c '<t xml:space=\"preserve\">  padded'",
                       output),
            0)
      << output;
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  EXPECT_EQ(read.sheets, std::vector<std::string>{"R&D <'Q1'>"});
  const ExpectedCell expected[] = {
      {"A1", "f", "'=1<2'", "True", "General"},
      {"A2", "f", "'=1>2'", "False", "General"},
      {"A3", "f", "'=NA()'", "'#N/A'", "General"},
      {"A4", "f", "'=1/0'", "'#DIV/0!'", "General"},
      {"A5", "e", "'#N/A'", "'#N/A'", "General"},
      {"A6", "e", "'#REF!'", "'#REF!'", "General"},
      {"A7", "b", "False", "False", "General"},
      {"B1", "f", "'=C1:C2&\"\"'", "'first'", "General"},
      {"B2", "s", "'second'", "'second'", "General"},
      {"C1", "s", "'_x0041_'", "'_x0041_'", "General"},
      {"C2", "s", "'a_x0001_b_x001F_c'", "'a_x0001_b_x001F_c'", "General"},
      {"C3", "s", "'  padded\\t'", "'  padded\\t'", "General"},
      {"C4", "s", "'line_x000D_\\nbreak'", "'line_x000D_\\nbreak'", "General"},
      {"C5", "s", "'a&b<c>\"d\\'e'", "'a&b<c>\"d\\'e'", "General"},
      {"C6", "s", "'_x0041_'", "'_x0041_'", "General"},
      {"C7", "s", "'x_x12_y_X0041_z'", "'x_x12_y_X0041_z'", "General"},
      {"D1", "n", "0.1", "0.1", "General"},
      {"D2", "n", "-2.5e-300", "-2.5e-300", "General"},
      {"D3", "n", "123456789012345680", "123456789012345680", "General"},
      {"E1", "f", "'=\" lead\"'", "' lead'", "General"},
      {"E2", "f", "'=\"a&b\"'", "None", "General"},
  };
  for (const ExpectedCell& cell : expected) {
    SCOPED_TRACE(cell.key);
    // The expected keys leave out the sheet, so the sheet name and "!" are prefixed here.
    const auto found = read.cells.find(std::string("R&D <'Q1'>!") + cell.key);
    ASSERT_NE(found, read.cells.end());
    EXPECT_EQ(found->second.type, cell.type);
    EXPECT_EQ(found->second.value, cell.value);
    EXPECT_EQ(found->second.cached, cell.cached);
    EXPECT_EQ(found->second.numberFormat, cell.numberFormat);
  }
  EXPECT_EQ(read.cells.size(), std::size(expected));
  EXPECT_EQ(read.arrayRanges.at("R&D <'Q1'>!B1"), "B1:B2");
}

// Readers take ids 1 to 49 without a declaration: a cell formatted with a built-in code is saved
// under that id, so a format read from a source by id goes back out under the same id.
TEST(XlsxSave, BuiltInFormatsAreSavedUnderTheirOwnIds) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& sheet = workbook.ActiveSheet();
  std::vector<uint32_t> ids;
  // Ids from 1 up to the first custom id that have a built-in code; gaps are skipped. Each code
  // must map back to its own id, or saving could pick a different id.
  for (uint32_t id = 1; id < kFirstCustomNumberFormatId; ++id) {
    const auto code = BuiltInNumberFormatCode(id);
    if (!code) continue;
    ASSERT_EQ(BuiltInNumberFormatId(*code), id);
    // Each code goes on its own row: row n holds the n-th code found.
    Range cell = sheet.Cells(static_cast<int32_t>(ids.size()) + 1, 1);
    cell.SetValue(1.0);
    ASSERT_NO_THROW(cell.SetNumberFormat(*code)) << "id " << id << ": " << *code;
    ids.push_back(id);
  }
  // 35 of the ids in that span have built-in codes.
  ASSERT_EQ(ids.size(), 35u);
  ScratchFolder folder;
  const auto file = folder.Path() / "builtin.xlsx";
  workbook.SaveAs(file);
  std::string styles;
  ASSERT_EQ(RunCommand("unzip -p '" + file.string() + "' xl/styles.xml", styles), 0) << styles;
  // No custom format declaration at all, and each id appears as a numFmtId attribute, so every
  // cell refers to its built-in id.
  EXPECT_EQ(styles.find("<numFmt "), std::string::npos) << styles;
  for (uint32_t id : ids)
    EXPECT_NE(styles.find("numFmtId=\"" + std::to_string(id) + "\""), std::string::npos) << id;
}

TEST(XlsxSave, AWorkbookWithoutCellsIsAValidPackage) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  ScratchFolder folder;
  const auto file = folder.Path() / "empty.xlsx";
  workbook.SaveAs(file);
  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  // A new workbook still holds its one default sheet, so the package has a sheet part even with no
  // cells and no names.
  EXPECT_EQ(read.sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_TRUE(read.cells.empty());
  EXPECT_TRUE(read.names.empty());
}

TEST(XlsxSave, DefinedNamesReadBackWithScopesFlagsAndEscapedFormulas) {
  Application application;
  Workbook& workbook = application.Workbooks().Add();
  Worksheet& first = workbook.ActiveSheet();
  // A sheet name with XML special characters, used in name formulas below, to check escaping.
  first.SetName("Q&A <1>");
  Worksheet& second = workbook.Worksheets().Add(&first);
  second.SetName("Data");
  second.Range("A1").SetValue(2);
  second.Range("B1").SetFormula("=SUM(Total)");
  Names& names = workbook.Names();
  names.Add("Total", "=Data!$A$1:$A$3");
  // Passing false hides the name: the reader reports hidden flag 1. The formula text's < and &
  // must be escaped in the part.
  names.Add("Label", "=\"a<b & c>\"", false);
  names.Add("Local", "='Q&A <1>'!$B$2", true, &first);
  // The same name in two sheet scopes is allowed and saved as two separate entries.
  names.Add("Local", "=Data!$C$1", false, &second);
  names.Add("_xlnm._FilterDatabase", "=Data!$A$1:$C$9", false, &second);
  // Given without the _xlnm. prefix, it reads back as the built-in print area name.
  names.Add("Print_Area", "='Q&A <1>'!$A$1:$D$20", true, &first);
  names.Add("Print_Titles", "=Data!$1:$1", true, &second);

  ScratchFolder folder;
  const auto file = folder.Path() / "names.xlsx";
  workbook.SaveAs(file);
  const ReadWorkbook read = ReadWithOpenpyxl(file);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  // Keys are scope!name, with an empty scope for workbook names. Values are the hidden flag ("-"
  // where openpyxl gives none) and the formula text.
  const std::map<std::string, testing::ReadName> expected = {
      {"!Total", {"0", "Data!$A$1:$A$3"}},
      {"!Label", {"1", "\"a<b & c>\""}},
      {"Q&A <1>!Local", {"0", "'Q&A <1>'!$B$2"}},
      {"Data!Local", {"1", "Data!$C$1"}},
      // openpyxl gives print areas and titles from their sheets, without the sheet name.
      {"Q&A <1>!_xlnm.Print_Area", {"-", "$A$1:$D$20"}},
      {"Data!_xlnm.Print_Titles", {"-", "$1:$1"}},
  };
  testing::ExpectNames(read, expected);
  EXPECT_EQ(read.cells.at("Data!B1").value, "'=SUM(Total)'");

  // Where a reader expects the names: after the sheet list, before the calculation settings.
  const std::string workbookXml = testing::PackagePart(file.string(), "xl/workbook.xml");
  // find returns the first occurrence of each marker; only namesStart is required to exist before
  // the order checks.
  const std::size_t sheetsEnd = workbookXml.find("</sheets>");
  const std::size_t namesStart = workbookXml.find("<definedNames>");
  const std::size_t calcPr = workbookXml.find("<calcPr");
  ASSERT_NE(namesStart, std::string::npos);
  EXPECT_LT(sheetsEnd, namesStart);
  EXPECT_LT(namesStart, calcPr);
  // openpyxl drops the autofilter's name when it reads; the part must still carry it as
  // readers that keep the filter expect it.
  EXPECT_NE(workbookXml.find("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"1\" "
                             "hidden=\"1\">Data!$A$1:$C$9</definedName>"),
            std::string::npos)
      << workbookXml;
}

// Lists the entries of a folder in the order the iterator gives them; only the count or a
// one-entry list is compared.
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
  // The legacy names, in any letter case, get a compound file (xls_save_test reads them back).
  for (const char* name : {"legacy.xls", "LEGACY.XLS", "space.Xlw"}) {
    SCOPED_TRACE(name);
    // Resetting the flag first means Saved() after each save proves that save set it.
    workbook.SetSaved(false);
    workbook.SaveAs(folder.Path() / name);
    EXPECT_TRUE(workbook.Saved());
    std::ifstream saved(folder.Path() / name, std::ios::binary);
    std::string signature(8, '\0');
    saved.read(signature.data(), 8);
    // The first eight bytes of each file are compared with a fixed signature; a shorter file
    // leaves part of the zero-filled buffer in place and fails the check.
    EXPECT_EQ(signature, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  }
  // Three entries means each save left only its own file and no temporary file.
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);
  const auto unusual = folder.Path() / "output.dat";
  // An extension that is not a legacy one gets the .xlsx package, which openpyxl reads.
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
    // If SaveAs throws any other exception type, it escapes this catch and fails the test.
    workbook.SaveAs(occupied);
    ADD_FAILURE() << "saving over a folder succeeded";
  } catch (const SpreadsheetError& error) {
    // The error message names the destination.
    EXPECT_NE(std::string(error.what()).find("occupied.xlsx"), std::string::npos) << error.what();
  }
  // Only the folder remains: the package written before the failed rename was removed.
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::filesystem::path>{occupied});
  // A missing parent folder also fails, and after two failed saves the workbook still counts as
  // unsaved.
  EXPECT_THROW(workbook.SaveAs(folder.Path() / "missing" / "out.xlsx"), SpreadsheetError);
  EXPECT_FALSE(workbook.Saved());

  // An existing file is replaced whole.
  const auto existing = folder.Path() / "existing.xlsx";
  // A stray text file is overwritten by a complete package that openpyxl reads.
  std::ofstream(existing) << "old content";
  workbook.SaveAs(existing);
  EXPECT_TRUE(workbook.Saved());
  EXPECT_EQ(ReadWithOpenpyxl(existing).cells.at("Sheet1!A1").value, "1");
  // The occupied folder and existing.xlsx: no temporary file was left.
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);

  // A name near the file system's limit leaves no room for a suffix on the temporary name.
  const auto longName = folder.Path() / (std::string(245, 'n') + ".xlsx");
  workbook.SaveAs(longName);
  EXPECT_TRUE(std::filesystem::is_regular_file(longName));
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 3u);
}

}  // namespace
}  // namespace kendor::spreadsheet
