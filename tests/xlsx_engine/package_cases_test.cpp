// Small hand-built packages for what shared formulas and tables ask of a repair: each output is
// read back by openpyxl and must hold exactly the listed sheets and cells (kind, value or
// cached result, formula text), and where openpyxl reads the original the same way, the strict
// comparison with the original must find every cell and nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

// A plain value cell; the value text goes inside v as given.
std::string Number(const std::string& ref, const std::string& value) {
  return R"(<c r=")" + ref + R"("><v>)" + value + "</v></c>";
}
// An inline string cell, so the package needs no shared strings part; text is not escaped.
std::string Text(const std::string& ref, const std::string& text) {
  return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
}
// attributes goes straight after <f, so it must begin with a space, as in the shared masters
// below.
std::string Formula(const std::string& ref, const std::string& formula, const std::string& value,
                    const std::string& attributes = "") {
  return R"(<c r=")" + ref + R"("><f)" + attributes + ">" + formula + "</f><v>" + value +
         "</v></c>";
}
// A member of shared group si: an empty f element with only the group index, plus a cached value.
std::string Member(const std::string& ref, const std::string& si, const std::string& value) {
  return R"(<c r=")" + ref + R"("><f t="shared" si=")" + si + R"("/><v>)" + value + "</v></c>";
}

// A worksheet holding the cells (each one "<c r=...>...</c>"), one row element per row.
std::string Sheet(const std::string& cells) {
  // Groups the cells by row number, so rows come out in ascending order with each row's cells in
  // the order given. Every cell must end in </c> and carry r= with letters then digits.
  std::map<int, std::string> rows;
  for (std::size_t start = 0; start < cells.size();) {
    // end is one past the closing tag. stoi reads the row from the first digit after r= and stops
    // at the quote, so r="B12" gives 12.
    const std::size_t end = cells.find("</c>", start) + 4;
    const std::size_t ref = cells.find("r=\"", start) + 3;
    const std::size_t digits = cells.find_first_of("0123456789", ref);
    rows[std::stoi(cells.substr(digits))] += cells.substr(start, end - start);
    start = end;
  }
  std::string data;
  for (const auto& [row, text] : rows)
    data += "<row r=\"" + std::to_string(row) + "\">" + text + "</row>";
  return SheetXml(data);
}

// One package and what the cells script must print for its output. The first line lists the sheets
// in order; then comes one tab-separated line per cell with sheet, reference, kind, value, and
// formula or -.
struct PackageCase {
  const char* name;
  PackageLayout layout;
  std::vector<std::string> expected;  // every line of "workbook_cells.py cells" on the output
  bool sameAsOriginal;                // openpyxl reads the original as the output must be
};

std::vector<PackageCase> Cases() {
  // 1, 2 and 3 in A1:A3 are the inputs of the formulas in column B.
  const std::string ones = Number("A1", "1") + Number("A2", "2") + Number("A3", "3");
  PackageLayout nonMember;
  // The shared range B1:B4 has members only in B2 and B3. B4 lies inside the range but holds a
  // plain 99, and it must come out with no formula.
  nonMember.sheets = {
      {"Shared", Sheet(ones + Number("A4", "4") +
                       Formula("B1", "A1*2", "2", R"( t="shared" ref="B1:B4" si="0")") +
                       Member("B2", "0", "4") + Member("B3", "0", "6") + Number("B4", "99"))}};
  PackageLayout notTopLeft;
  // Member B1 comes before master B2, and its expected formula A1*10 is the master's A2*10 moved
  // up one row.
  notTopLeft.sheets = {
      {"Shared", Sheet(ones + Member("B1", "5", "10") +
                       Formula("B2", "A2*10", "20", R"( t="shared" ref="B1:B3" si="5")") +
                       Member("B3", "5", "30"))}};
  PackageLayout refused;
  // The master's text SUM( cannot be parsed, so it becomes invalid-formula text, and its member B2
  // keeps only its value 2.
  refused.sheets = {
      {"Shared",
       Sheet(Number("A1", "5") + Formula("B1", "SUM(", "1", R"( t="shared" ref="B1:B2" si="0")") +
             Member("B2", "0", "2"))}};

  // Table1 on Sales, A1:C4: header row, data rows 2 and 3, totals row 4.
  PackageLayout tables;
  // Report uses each kind of structured reference, and the expected lines give the range each
  // resolves to. For example, Table1[#All] covers all 12 cells of A1:C4, and the lowercase item in
  // TABLE1 still finds column A.
  tables.sheets = {
      {"Sales",
       Sheet(Text("A1", "Item") + Text("B1", "Amount") + Text("C1", "Dbl#") + Text("A2", "x") +
             Number("B2", "10") + Formula("C2", "Table1[[#This Row],[Amount]]*2", "20") +
             Text("A3", "y") + Number("B3", "20") + Formula("C3", "[@Amount]*2", "40") +
             Text("A4", "Total") + Formula("B4", "SUBTOTAL(109,[Amount])", "30") +
             Formula("C4", "SUM(Table1[Dbl'#])", "60"))},
      {"Report",
       Sheet(Formula("A1", "SUM(Table1[Amount])", "30") + Formula("A2", "ROWS(Table1)", "2") +
             Formula("A3", "COUNTA(Table1[#All])", "12") +
             Formula("A4", "COUNTA(Table1[#Headers])", "3") +
             Formula("A5", "Table1[[#Totals],[Amount]]", "30") +
             Formula("A6", "SUM(Table1[[Amount]:[Dbl'#]])", "90") +
             Formula("A7", "COUNTA(TABLE1[[#Headers],[#Data],[item]])", "3") +
             Formula("A8", "SUM(Table1[[#Data],[#Totals],[Amount]])", "60") +
             Formula("A9", "Table1[@Amount]", "0"))}};
  // One header and one totals row match the layout above; sheet index 0 is Sales.
  tables.tables = {{0, TableXml("Table1", "A1:C4", {"Item", "Amount", "Dbl#"}, 1, 1)}};

  PackageLayout missingTable;
  missingTable.sheets = {{"Sheet1", Sheet(Text("A1", "Amount") + Number("A2", "10") +
                                          Formula("B2", "Table1[[#This Row],[Amount]]*2", "20") +
                                          Formula("B3", "SUM(Table1[Amount])", "10"))}};
  // The sheet's relationships name table1.xml, but the package holds no such part.
  missingTable.tables = {{0, ""}};

  PackageLayout noCells;
  // The first sheet's part is not worksheet XML. Its name must still be listed, with no cells.
  noCells.sheets = {{"Empty", "not a worksheet at all"}, {"Full", Sheet(Number("A1", "1"))}};

  // Only the cases marked true are also compared with their originals.
  return {
      {"NonMemberInsideTheRange",
       nonMember,
       {"sheets\tShared", "Shared\tA1\tnumber\t1.0\t-", "Shared\tA2\tnumber\t2.0\t-",
        "Shared\tA3\tnumber\t3.0\t-", "Shared\tA4\tnumber\t4.0\t-",
        "Shared\tB1\tnumber\t2.0\tA1*2.0", "Shared\tB2\tnumber\t4.0\tA2*2.0",
        "Shared\tB3\tnumber\t6.0\tA3*2.0", "Shared\tB4\tnumber\t99.0\t-"},
       true},
      // openpyxl gives a member before its master an empty formula, so no comparison here.
      {"MasterNotTopLeft",
       notTopLeft,
       {"sheets\tShared", "Shared\tA1\tnumber\t1.0\t-", "Shared\tA2\tnumber\t2.0\t-",
        "Shared\tA3\tnumber\t3.0\t-", "Shared\tB1\tnumber\t10.0\tA1*10.0",
        "Shared\tB2\tnumber\t20.0\tA2*10.0", "Shared\tB3\tnumber\t30.0\tA3*10.0"},
       false},
      {"RefusedMasterLeavesItsMembersAsValues",
       refused,
       {"sheets\tShared", "Shared\tA1\tnumber\t5.0\t-",
        "Shared\tB1\ttext\tInvalid Formula: =SUM(\t-", "Shared\tB2\tnumber\t2.0\t-"},
       false},
      {"StructuredReferencesOfEachKind",
       tables,
       {"sheets\tSales\tReport",
        "Report\tA1\tnumber\t30.0\tSUM(SALES!$B$2:$B$3)",
        "Report\tA2\tnumber\t2.0\tROWS(SALES!$A$2:$C$3)",
        "Report\tA3\tnumber\t12.0\tCOUNTA(SALES!$A$1:$C$4)",
        "Report\tA4\tnumber\t3.0\tCOUNTA(SALES!$A$1:$C$1)",
        "Report\tA5\tnumber\t30.0\tSALES!$B$4",
        "Report\tA6\tnumber\t90.0\tSUM(SALES!$B$2:$C$3)",
        "Report\tA7\tnumber\t3.0\tCOUNTA(SALES!$A$1:$A$3)",
        "Report\tA8\tnumber\t60.0\tSUM(SALES!$B$2:$B$4)",
        "Report\tA9\tnumber\t0.0\tSALES!$B9",
        "Sales\tA1\ttext\tItem\t-",
        "Sales\tA2\ttext\tx\t-",
        "Sales\tA3\ttext\ty\t-",
        "Sales\tA4\ttext\tTotal\t-",
        "Sales\tB1\ttext\tAmount\t-",
        "Sales\tB2\tnumber\t10.0\t-",
        "Sales\tB3\tnumber\t20.0\t-",
        "Sales\tB4\tnumber\t30.0\tSUBTOTAL(109.0,SALES!$B$2:$B$3)",
        "Sales\tC1\ttext\tDbl#\t-",
        "Sales\tC2\tnumber\t20.0\tSALES!$B2*2.0",
        "Sales\tC3\tnumber\t40.0\tSALES!$B3*2.0",
        "Sales\tC4\tnumber\t60.0\tSUM(SALES!$C$2:$C$3)"},
       true},
      // Without its table part a reference cannot be resolved: the cells keep their values,
      // without the invalid-formula text, which is for formulas the application cannot parse.
      {"MissingTablePart",
       missingTable,
       {"sheets\tSheet1", "Sheet1\tA1\ttext\tAmount\t-", "Sheet1\tA2\tnumber\t10.0\t-",
        "Sheet1\tB2\tnumber\t20.0\t-", "Sheet1\tB3\tnumber\t10.0\t-"},
       false},
      {"SheetWithNoCellsRecovered",
       noCells,
       {"sheets\tEmpty\tFull", "Full\tA1\tnumber\t1.0\t-"},
       false},
  };
}

// getline yields no empty last entry for a trailing newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PackageCasesTest, OutputsHoldExactlyTheCellsTheirPackagesMean) {
  ScratchFolder scratch("cases");
  const TOptionsStruct userDefaults{-1, 1033, 0, -1, -1, -1};
  for (const PackageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each case has its own source and output names, so no case reads another's files.
    const std::string source = (scratch / (std::string(c.name) + ".xlsx")).string();
    const std::string output = (scratch / (std::string(c.name) + "_fixed.xlsx")).string();
    WriteFile(source, BuildZip(PackageMembers(c.layout)));
    const RunRecord run = RunTessary(source, output, -1, &userDefaults);
    EXPECT_EQ(1, run.result);
    std::vector<std::string> got = Lines(RunCellsScript({"cells", output}));
    std::vector<std::string> wanted = c.expected;
    // The sheets line stays first, so sheet order is checked, while cell lines are sorted on both
    // sides, so their order does not matter. The empty check keeps begin() + 1 from passing end()
    // when the script printed nothing.
    std::sort(got.begin() + (got.empty() ? 0 : 1), got.end());
    std::sort(wanted.begin() + 1, wanted.end());
    EXPECT_EQ(wanted, got);
    if (c.sameAsOriginal) {
      // Every cell of the original must be matched, with no extra cell or sheet; the diff of the
      // two files is printed when extra cells appear.
      const CellComparison comparison = CompareCells({{source, output}}).front();
      EXPECT_EQ(comparison.total, comparison.matched);
      EXPECT_EQ(0, comparison.extraCells) << RunCellsScript({"diff", source, output});
      EXPECT_EQ(0, comparison.extraSheets);
    }
  }
}

// Refused and unresolved formulas are told to the host; only the refused one becomes text.
TEST(PackageCasesTest, UnresolvedTableReferencesAreReportedAndKeepTheirValues) {
  ScratchFolder scratch("unresolved");
  PackageLayout layout;
  // No table part exists at all, so Table9 cannot resolve.
  layout.sheets = {{"Sheet1", Sheet(Formula("A1", "SUM(Table9[Amount])", "7"))}};
  const std::string source = (scratch / "in.xlsx").string();
  WriteFile(source, BuildZip(PackageMembers(layout)));
  const RunRecord run = RunTessary(source, (scratch / "out.xlsx").string());
  // RefusedFormulas counts the unresolved formula once, yet it is not turned into text: A1 keeps
  // its cached 7 with no formula.
  EXPECT_EQ(1, RefusedFormulas(run));
  EXPECT_FALSE(run.Has(ENG_MSG_LOG, "Try to convert and set the invalid formula as a string."));
  EXPECT_EQ((std::vector<std::string>{"sheets\tSheet1", "Sheet1\tA1\tnumber\t7.0\t-"}),
            Lines(RunCellsScript({"cells", (scratch / "out.xlsx").string()})));
}

}  // namespace
}  // namespace kendor::test
