// libreoffice_recalc_test.cpp -- an intact package whose formulas use defined names, shared
// formulas and structured references is repaired; LibreOffice, recalculating the output, must
// compute what the source's own cached results say.
#include <gtest/gtest.h>

#include "package_builder.h"
#include "run_support.h"
#include "workbook_reader.h"

namespace kendor::test {
namespace {

// Data!A1:C4 is the table "Sales" (header row, three data rows). The cached results are what the
// formulas give on these values.
const char* const kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Data" sheetId="1" r:id="rId1"/>)"
    R"(<sheet name="Rates" sheetId="2" r:id="rId2"/></sheets>)"
    R"(<definedNames><definedName name="Total">Data!$B$2:$B$4</definedName>)"
    R"(<definedName name="Rate" localSheetId="0">Rates!$A$1</definedName></definedNames>)"
    R"(</workbook>)";

// The Data sheet holds the table's header texts in row 1 and the amounts 10, 20 and 30 in B2:B4.
// Each formula carries the result those values give: D5 counts the three header cells and adds the
// table's four rows, 3 + 4 = 7, and D4 takes the Data-scoped Rate, 0.5 * 30 = 15. Its tablePart
// rId1 resolves through sheet1's own relationships, not the workbook's.
const char* const kDataSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData>)"
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c>)"
    R"(<c r="B1" t="inlineStr"><is><t>Amount</t></is></c>)"
    R"(<c r="C1" t="inlineStr"><is><t>Double</t></is></c></row>)"
    // C2:C4 share one formula with a [#This Row] reference; E2:E4 share one whose ref also
    // covers E5, which holds a constant of its own.
    R"(<row r="2"><c r="A2" t="inlineStr"><is><t>x</t></is></c><c r="B2"><v>10</v></c>)"
    R"(<c r="C2"><f t="shared" ref="C2:C4" si="0">Sales[[#This Row],[Amount]]*2</f><v>20</v></c>)"
    R"(<c r="D2"><f>SUM(Sales[Amount])</f><v>60</v></c>)"
    R"(<c r="E2"><f t="shared" ref="E2:E5" si="1">B2+1</f><v>11</v></c></row>)"
    R"(<row r="3"><c r="A3" t="inlineStr"><is><t>y</t></is></c><c r="B3"><v>20</v></c>)"
    R"(<c r="C3"><f t="shared" si="0"/><v>40</v></c><c r="D3"><f>SUM(Total)</f><v>60</v></c>)"
    R"(<c r="E3"><f t="shared" si="1"/><v>21</v></c></row>)"
    R"(<row r="4"><c r="A4" t="inlineStr"><is><t>z</t></is></c><c r="B4"><v>30</v></c>)"
    R"(<c r="C4"><f t="shared" si="0"/><v>60</v></c><c r="D4"><f>Rate*B4</f><v>15</v></c>)"
    R"(<c r="E4"><f t="shared" si="1"/><v>31</v></c></row>)"
    R"(<row r="5"><c r="D5"><f>COUNTA(Sales[#Headers])+ROWS(Sales[#All])</f><v>7</v></c>)"
    R"(<c r="E5"><v>99</v></c></row>)"
    R"(</sheetData><tableParts count="1"><tablePart r:id="rId1"/></tableParts></worksheet>)";

// Rates!A1 is the 0.5 that the name Rate, scoped to the Data sheet by localSheetId 0, points at;
// the sheet has no relationships, so it declares no r namespace.
const char* const kRatesSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<sheetData><row r="1"><c r="A1"><v>0.5</v></c></row></sheetData></worksheet>)";

// The table Sales spans A1:C4 with row 1 as its header, so its column names Item, Amount and
// Double match the inline strings of Data!A1:C1; Sales[Amount] is B2:B4 and Sales[#All] is four
// rows.
const char* const kTable =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" )"
    R"(name="Sales" displayName="Sales" ref="A1:C4"><autoFilter ref="A1:C4"/>)"
    R"(<tableColumns count="3"><tableColumn id="1" name="Item"/>)"
    R"(<tableColumn id="2" name="Amount"/><tableColumn id="3" name="Double"/></tableColumns>)"
    R"(</table>)";

// Assembles the package by hand as name and content pairs. The content types override each of the
// four parts, and the root relationships point at the workbook. The workbook's rId1 and rId2 map
// to sheet1 and sheet2 in the order its sheets element names Data and Rates, and sheet1's own
// relationships link the table.
std::vector<Member> PackageWithNamesSharedFormulasAndTables() {
  // Namespace that prefixes each relationship's Type, such as /worksheet or /table.
  const std::string relationships =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Namespace of the Relationships root element in every .rels part.
  const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
  return {
      {"[Content_Types].xml",
       R"(<?xml version="1.0" encoding="UTF-8"?>)"
       R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
       R"(<Default Extension="xml" ContentType="application/xml"/>)"
       R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
       R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
       R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
       R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)"
       R"(</Types>)"},
      {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns=")" + package +
                          R"("><Relationship Id="rId1" Type=")" + relationships +
                          R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns=")" + package +
           R"("><Relationship Id="rId1" Type=")" + relationships +
           R"(/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" +
           relationships + R"(/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", kDataSheet},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns=")" + package +
           R"("><Relationship Id="rId1" Type=")" + relationships +
           R"(/table" Target="../tables/table1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet2.xml", kRatesSheet},
      {"xl/tables/table1.xml", kTable},
  };
}

TEST(TessaryLibreOfficeOracle, RecalculatedOutputComputesTheSourcesCachedResults) {
  ScratchFolder folder("oracle");
  // Both files live in the scratch folder; the repaired output is what LibreOffice later
  // recalculates.
  WriteFile(folder / "source.xlsx", BuildZip(PackageWithNamesSharedFormulasAndTables()));
  const RunRecord run =
      RunTessary((folder / "source.xlsx").string(), (folder / "repaired.xlsx").string());
  // Result 1 is required before anything in the output is examined.
  ASSERT_EQ(run.result, 1);
  // A boxed log line mentioning Error counts as a refusal, since every formula and name in this
  // source is meant to carry over.
  EXPECT_FALSE(run.Has(ENG_MSG_LOG_BOXED, "Error")) << "a formula or name was refused";

  // The expected values are exactly the cached <v> results of kDataSheet. A shared formula
  // expanded to the wrong row, a structured reference resolved to the wrong range, or Rate taken
  // from the wrong scope therefore shows up as a different number; for instance, E3 must give B3+1
  // = 21.
  spreadsheet::testing::ExpectRecalculatedResults(folder / "repaired.xlsx", folder.Path(),
                                                  {{"Data!C2", "20"},
                                                   {"Data!C3", "40"},
                                                   {"Data!C4", "60"},
                                                   {"Data!D2", "60"},
                                                   {"Data!D3", "60"},
                                                   {"Data!D4", "15"},
                                                   {"Data!D5", "7"},
                                                   {"Data!E2", "11"},
                                                   {"Data!E3", "21"},
                                                   {"Data!E4", "31"}});
  // The constant inside the shared formula's ref stays a constant.
  const spreadsheet::testing::ReadWorkbook read =
      spreadsheet::testing::ReadWithOpenpyxl(folder / "repaired.xlsx");
  // E5 lies inside the shared formula's ref E2:E5 but has no <f> element, so it must stay the
  // number 99 rather than becoming B5+1.
  ASSERT_EQ(read.cells.count("Data!E5"), 1u);
  EXPECT_EQ(read.cells.at("Data!E5").type, "n");
  EXPECT_EQ(read.cells.at("Data!E5").value, "99");
}

}  // namespace
}  // namespace kendor::test
