// names_oracle_test.cpp -- LibreOffice, recalculating on load, computes the formulas of a
// repaired package that use defined names to the results the source had cached.
#include <gtest/gtest.h>

#include "name_expectations.h"
#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace testing = spreadsheet::testing;

TEST(TessaryNamesOracle, LibreOfficeRecalculatesNamedFormulasToTheSourcesResults) {
  PackageLayout layout;
  // Local resolves by the formula's sheet. On Data it is Data!A2 = 2, so B4 is OtherValue 4 + 2 =
  // 6; on Other it is Other!A1 = 4, so Other!B1 is SUM(Total) 6 + 4 = 10.
  layout.sheets = {
      {"Data",
       SheetXml(
           R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f>SUM(Total)</f><v>6</v></c></row>)"
           R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f>Local*10</f><v>20</v></c></row>)"
           R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f>SUM(Total)*Rate</f><v>3</v></c></row>)"
           R"(<row r="4"><c r="B4"><f>OtherValue+Local</f><v>6</v></c></row>)"
           // A stale cached result: proof that LibreOffice recalculated.
           R"(<row r="5"><c r="B5"><f>A1+A2</f><v>99</v></c></row>)")},
      {"Other",
       SheetXml(
           R"(<row r="1"><c r="A1"><v>4</v></c><c r="B1"><f>SUM(Total)+Local</f><v>10</v></c></row>)")},
  };
  // Rate is a constant 0.5 rather than a reference, giving B3 = 6 * 0.5 = 3; the two Local entries
  // differ only in localSheetId.
  layout.afterSheets =
      "<definedNames>"
      R"(<definedName name="Total">Data!$A$1:$A$3</definedName>)"
      R"(<definedName name="Local" localSheetId="0">Data!$A$2</definedName>)"
      R"(<definedName name="Local" localSheetId="1">Other!$A$1</definedName>)"
      R"(<definedName name="Rate">0.5</definedName>)"
      R"(<definedName name="OtherValue">Other!$A$1</definedName>)"
      "</definedNames>";
  ScratchFolder folder("names-oracle");
  const std::string source = (folder / "in.xlsx").string();
  const std::string repaired = (folder / "out.xlsx").string();
  WriteFile(source, BuildZip(PackageMembers(layout)));
  // The run must report result 1 before recalculation is checked.
  ASSERT_EQ(1, RunTessary(source, repaired).result);

  // B5 is expected to be 1 + 2 = 3, not its cached 99, so a pass needs LibreOffice to have
  // recalculated rather than kept the stored results.
  testing::ExpectRecalculatedResults(repaired, folder.Path(),
                                     {{"Data!B1", "6"},
                                      {"Data!B2", "20"},
                                      {"Data!B3", "3"},
                                      {"Data!B4", "6"},
                                      {"Data!B5", "3"},
                                      {"Other!B1", "10"}});
}

}  // namespace
}  // namespace kendor::test
