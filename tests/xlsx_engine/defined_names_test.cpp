// defined_names_test.cpp -- tessary carries the source's defined names into the output: every
// scope, hidden and built-in names, names whose formula or sheet is lost, and cell formulas
// that use them, read back with openpyxl.
#include <gtest/gtest.h>

#include <map>

#include "name_expectations.h"
#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

using spreadsheet::testing::ExpectNames;
using spreadsheet::testing::ExpectNumberAndFormulaCells;
using spreadsheet::testing::ExpectPartHolds;
using spreadsheet::testing::ReadName;
using spreadsheet::testing::ReadWithOpenpyxl;
using spreadsheet::testing::ReadWorkbook;

PackageLayout NamedWorkbook(const std::string& definedNames) {
  PackageLayout layout;
  layout.sheets = {
      {"Data",
       SheetXml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>SUM(Total)</f><v>6</v></c></row>)"
                R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f>Local*10</f><v>20</v></c></row>)"
                R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f>Gone+1</f><v>1</v></c></row>)")},
      {"Other", SheetXml(R"(<row r="1"><c r="A1"><v>4</v></c></row>)")},
  };
  // A table over Data!A1:A3: its header row, then the values 2 and 3.
  layout.tables = {{0, TableXml("Werte", "A1:A3", {"Wert"}, 1, 0)}};
  layout.afterSheets = definedNames;
  return layout;
}

TEST(TessaryDefinedNames, ComeThroughWithTheirScopesFlagsAndLostReferences) {
  ScratchFolder folder("names");
  const std::string source = (folder / "in.xlsx").string();
  const std::string destination = (folder / "out.xlsx").string();
  WriteFile(
      source,
      BuildZip(PackageMembers(NamedWorkbook(
          "<definedNames>"
          R"(<definedName name="Total">Data!$A$1:$A$3</definedName>)"
          R"(<definedName name="Local" localSheetId="0">Data!$A$2</definedName>)"
          R"(<definedName name="Local" localSheetId="1" hidden="1">Other!$A$1</definedName>)"
          R"(<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$B$3</definedName>)"
          R"(<definedName name="_xlnm._FilterDatabase" localSheetId="1" hidden="true">)"
          R"(Other!$A$1:$A$1</definedName>)"
          R"(<definedName name="Gone">Deleted!$A$1</definedName>)"
          R"(<definedName name="Broken">SUM(</definedName>)"
          R"(<definedName name="Label">"a&amp;b&#x3c;c"</definedName>)"
          R"(<definedName name="A1">Data!$A$1</definedName>)"
          R"(<definedName name="Stray" localSheetId="7">Data!$A$1</definedName>)"
          R"(<definedName name="Column">SUM(Werte[Wert])</definedName>)"
          R"(<definedName name="ThisRow">Werte[@Wert]</definedName>)"
          R"(<definedName>Data!$A$1</definedName>)"
          "</definedNames>"))));
  const RunRecord run = RunTessary(source, destination);
  ASSERT_EQ(1, run.result);
  // A refused name, and one whose sheet the source does not list, are left out with a log line.
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "\"A1\""));
  EXPECT_TRUE(run.Has(ENG_MSG_LOG, "\"Stray\""));

  const ReadWorkbook read = ReadWithOpenpyxl(destination);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  const std::map<std::string, ReadName> expected = {
      {"!Total", {"0", "Data!$A$1:$A$3"}},
      {"Data!Local", {"0", "Data!$A$2"}},
      {"Other!Local", {"1", "Other!$A$1"}},
      {"Data!_xlnm.Print_Area", {"-", "$A$1:$B$3"}},  // as openpyxl gives print areas
      {"!Gone", {"0", "#REF!"}},
      {"!Broken", {"0", "#REF!"}},
      {"!Label", {"0", "\"a&b<c\""}},
      // Table references become the ranges they stand for; a name has no row of its own.
      {"!Column", {"0", "SUM(Data!$A$2:$A$3)"}},
      {"!ThisRow", {"0", "#REF!"}},
  };
  ExpectNames(read, expected);
  ExpectPartHolds(destination, "xl/workbook.xml",
                  R"(<definedName name="_xlnm._FilterDatabase" localSheetId="1" )"
                  R"(hidden="1">Other!$A$1:$A$1</definedName>)");

  // The cells, with the formulas that use the names and their cached results.
  const std::map<std::string, std::pair<std::string, std::string>> cells = {
      {"Data!A1", {"1", "1"}},
      {"Data!A2", {"2", "2"}},
      {"Data!A3", {"3", "3"}},
      {"Data!B1", {"'=SUM(Total)'", "6"}},
      {"Data!B2", {"'=Local*10'", "20"}},
      {"Data!B3", {"'=Gone+1'", "1"}},
      {"Other!A1", {"4", "4"}},
  };
  ExpectNumberAndFormulaCells(read, cells);
}

TEST(TessaryDefinedNames, ANameWhoseEndWasCutKeepsItsFormula) {
  ScratchFolder folder("cut-names");
  const std::string source = (folder / "in.xlsx").string();
  const std::string destination = (folder / "out.xlsx").string();
  // The workbook part ends inside the second name: no end tags follow.
  WriteFile(source, BuildZip(PackageMembers(NamedWorkbook(
                        R"(<definedNames><definedName name="Total">Data!$A$1:$A$3</definedName>)"
                        R"(<definedName name="Local" localSheetId="0">Data!$A$2)"))));
  ASSERT_EQ(1, RunTessary(source, destination).result);
  const ReadWorkbook read = ReadWithOpenpyxl(destination);
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  ExpectNames(read, {{"!Total", {"0", "Data!$A$1:$A$3"}}, {"Data!Local", {"0", "Data!$A$2"}}});
}

}  // namespace
}  // namespace kendor::test
