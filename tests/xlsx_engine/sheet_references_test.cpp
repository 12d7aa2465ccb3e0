// sheet_references_test.cpp -- repaired packages whose formulas named sheets the output names
// differently or lacks, other workbooks with and without their link parts, sheet names equal
// under case folding, and calls the application stores or refuses: the output's XML names only
// sheets and links it has, and holds only calls the real application keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

std::string Part(const std::string& package, const std::string& part) {
  const std::string command = "unzip -p '" + package + "' '" + part + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// Attribute `attribute` of every element `element`, in order.
std::vector<std::string> Attributes(const std::string& xml, const std::string& element,
                                    const std::string& attribute) {
  std::vector<std::string> values;
  const std::regex pattern("<" + element + " [^>]*" + attribute + "=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

std::map<std::string, std::string> Formulas(const std::string& sheetXml) {
  std::map<std::string, std::string> formulas;
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"[^>]*><f>([^<]*)</f>");
  for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), cell);
       it != std::sregex_iterator(); ++it) {
    formulas[(*it)[1]] = (*it)[2];
  }
  return formulas;
}

struct FormulaCase {
  const char* cell;
  const char* source;
  const char* output;
};

// The source's sheets: Data, History (reserved), Bad:Name (invalid), DATA (Data ignoring
// case), Empty (its part is missing), Uses. Its links: [1] with its part, [2] without.
const FormulaCase kFormulas[] = {
    {"A1", "Data!A1+1", "Data!A1+1"},
    {"A2", "History!A1+1", "Sheet2!A1+1"},
    {"A3", "SUM('Bad:Name'!A1)", "SUM(Sheet3!A1)"},
    {"A4", "SUM(Bad:Name!A1)", "SUM(Sheet3!A1)"},
    {"A5", "'DATA(0)'!A1", "'DATA(0)'!A1"},
    {"A6", "Empty!A1+2", "Empty!A1+2"},
    {"A7", "Never!A1+2", "#REF!+2"},
    {"A8", "[1]Sheet1!A1*2", "[1]Sheet1!A1*2"},
    {"A9", "[2]Sheet1!A1*2", "#REF!*2"},
    {"A10", "[3]Sheet1!A1", "#REF!"},
    {"A11", "SUM(Data:History!A1)", "SUM(Data:Sheet2!A1)"},
    // Functions: stored under the name and prefix the file format gives them.
    {"A12", "CONCAT(Data!A1,\"x\")", "_xlfn.CONCAT(Data!A1,\"x\")"},
    {"A13", "_xlfn.SUMIFS(Data!A1:A2,Data!A1:A2,1)", "SUMIFS(Data!A1:A2,Data!A1:A2,1)"},
    {"A14", "ROUND(Data!A1,0)", "ROUND(Data!A1,0)"},
};

// Calls the application refuses: they do not reach the output as formulas.
const FormulaCase kRefused[] = {
    {"A15", "FLOOR(1.2,1,2)", nullptr},
    {"A16", "SUM()", nullptr},
    {"A17", "GET.CELL(1,Data!A1)", nullptr},
};

std::string UsesSheet() {
  std::string sheetData;
  const auto addRow = [&](const FormulaCase& c) {
    const std::string row = std::string(c.cell).substr(1);
    sheetData +=
        "<row r=\"" + row + "\"><c r=\"" + c.cell + "\"><f>" + c.source + "</f><v>1</v></c></row>";
  };
  for (const FormulaCase& c : kFormulas) addRow(c);
  for (const FormulaCase& c : kRefused) addRow(c);
  return SheetXml(sheetData);
}

TEST(TessarySheetReferences, FormulasAndNamesNameOnlySheetsAndLinksTheOutputHas) {
  PackageLayout layout;
  const std::string one = SheetXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  layout.sheets = {{"Data", one},  {"History", one},      {"Bad:Name", one}, {"DATA", one},
                   {"Empty", one}, {"Uses", UsesSheet()}, {"Ґрунт", one},    {"ґрунт", one}};
  layout.links = {{LinkXml("7"), "file:///C:/Books/Rates%20&amp;%20Fees.xlsx"}, {"", "Lost.xlsx"}};
  layout.afterSheets =
      "<definedNames>"
      R"(<definedName name="Start">History!$A$1</definedName>)"
      R"(<definedName name="Near">[1]Sheet1!$A$1</definedName>)"
      R"(<definedName name="Far">[2]!Rate</definedName>)"
      R"(<definedName name="Nowhere">Never!$A$1</definedName>)"
      "</definedNames>";
  std::vector<Member> members = PackageMembers(layout);
  std::erase_if(members, [](const Member& m) { return m.name == "xl/worksheets/sheet5.xml"; });

  ScratchFolder folder("sheetrefs");
  const std::string source = (folder / "in.xlsx").string();
  const std::string output = (folder / "out.xlsx").string();
  WriteFile(source, BuildZip(members));
  ASSERT_EQ(1, RunTessary(source, output).result);

  const std::string workbook = Part(output, "xl/workbook.xml");
  EXPECT_EQ(Attributes(workbook, "sheet", "name"),
            (std::vector<std::string>{"Data", "Sheet2", "Sheet3", "DATA(0)", "Empty", "Uses",
                                      "Ґрунт", "ґрунт(0)"}))
      << workbook;
  const auto formulas = Formulas(Part(output, "xl/worksheets/sheet6.xml"));
  for (const FormulaCase& c : kFormulas) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(formulas.count(c.cell), 1u);
    EXPECT_EQ(formulas.at(c.cell), c.output);
  }
  for (const FormulaCase& c : kRefused) EXPECT_EQ(formulas.count(c.cell), 0u) << c.source;
  EXPECT_EQ(Attributes(workbook, "externalReference", "r:id").size(), 1u) << workbook;
  EXPECT_NE(workbook.find(R"(<definedName name="Start">Sheet2!$A$1</definedName>)"),
            std::string::npos);
  EXPECT_NE(workbook.find(R"(<definedName name="Near">[1]Sheet1!$A$1</definedName>)"),
            std::string::npos);
  EXPECT_NE(workbook.find(R"(<definedName name="Far">#REF!</definedName>)"), std::string::npos);
  EXPECT_NE(workbook.find(R"(<definedName name="Nowhere">#REF!</definedName>)"), std::string::npos);
  // The link part as the source had it, its target still escaped.
  EXPECT_EQ(Part(output, "xl/externalLinks/externalLink1.xml"), LinkXml("7"));
  EXPECT_NE(
      Part(output, "xl/externalLinks/_rels/externalLink1.xml.rels")
          .find(R"(Target="file:///C:/Books/Rates%20&amp;%20Fees.xlsx" TargetMode="External")"),
      std::string::npos);
  EXPECT_EQ(SavedFormulaFaults({output}), "");
}

// The checker itself finds what it is there to find.
TEST(TessarySheetReferences, TheCheckerFindsFormulasThatPointAtNothing) {
  PackageLayout layout;
  layout.sheets = {{"Data", SheetXml(R"(<row r="1"><c r="A1"><f>Gone!A1+[1]Sheet1!A1</f></c>)"
                                     R"(<c r="B1"><f>SUM(Data:Lost!A1)</f></c>)"
                                     R"(<c r="C1"><f>FLOOR(1.2,1,2)+SUM()</f></c>)"
                                     R"(<c r="D1"><f>CONCAT(A1)&amp;GET.CELL(1,A1)</f></c>)"
                                     R"(<c r="E1"><f>IF(A1,,2)+SUM({1,2},(A1,B1))</f></c></row>)")},
                   {"Σ", SheetXml("")},
                   {"ς", SheetXml("")}};
  layout.afterSheets =
      R"(<definedNames><definedName name="N">[1]!Rate</definedName></definedNames>)";
  ScratchFolder folder("sheetrefs-check");
  const std::string package = (folder / "faulty.xlsx").string();
  WriteFile(package, BuildZip(PackageMembers(layout)));
  const std::string faults = SavedFormulaFaults({package});
  for (const char* expected :
       {"Data!A1\tGone!A1+[1]Sheet1!A1\tsheet 'Gone'",
        "Data!A1\tGone!A1+[1]Sheet1!A1\tworkbook [1]", "Data!B1\tSUM(Data:Lost!A1)\tsheet 'Lost'",
        "N\t[1]!Rate\tworkbook [1]",
        "Data!C1\tFLOOR(1.2,1,2)+SUM()\tFLOOR with 3 argument(s), not 2 to 2",
        "Data!C1\tFLOOR(1.2,1,2)+SUM()\tSUM with 0 argument(s), not 1 to 255",
        "Data!D1\tCONCAT(A1)&GET.CELL(1,A1)\tCONCAT without its prefix _xlfn.",
        "Data!D1\tCONCAT(A1)&GET.CELL(1,A1)\tmacro-sheet function GET.CELL in a cell",
        "workbook\t\tsheet names 'Σ' and 'ς' are one name"}) {
    EXPECT_NE(faults.find(expected), std::string::npos) << expected << "\n" << faults;
  }
  // IF(A1,,2) has three arguments and the array's and the union's commas are none of SUM's.
  EXPECT_EQ(faults.find("Data!E1"), std::string::npos) << faults;
}

}  // namespace
}  // namespace kendor::test
