// sheet_references_test.cpp -- saved formulas and names refer only to sheets and workbooks the
// saved package has: sheets by their current names (aliases resolved), linked workbooks by
// their position among the written links, everything else #REF!. Checked in the saved XML
// itself, since lenient readers would not notice.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "kendor/spreadsheet/application.h"
#include "workbook_reader.h"

namespace kendor::spreadsheet {
namespace {

using testing::ReadWithOpenpyxl;
using testing::RunCommand;
using testing::ScratchFolder;

// A complete external link part that names one outside sheet, "Sheet1", with one cached cell. The
// part refers to relationship rId1, the id each link below passes as its last field, and the saved
// package must hold the part unchanged.
constexpr char kLinkPart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Sheet1\"/></sheetNames>"
    "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>7</v></cell></row>"
    "</sheetData></sheetDataSet></externalBook></externalLink>";

struct ReferenceCase {
  const char* cell;
  const char* entered;  // on sheet "Uses"
  const char* saved;    // the <f> text of the saved sheet part
};

// The workbook: Data; Sheet2, which the source called History; Sheet3, which it called
// Bad:Name; Data(0), which it called DATA (the first sheet keeps that name). Links: the source's
// [1] and [3]; its [2] was lost.
const ReferenceCase kCases[] = {
    {"A1", "=Data!A1+1", "Data!A1+1"},
    {"A2", "=History!A1+1", "Sheet2!A1+1"},
    {"A3", "=history!$B$2", "Sheet2!$B$2"},  // aliases ignore case as names do
    {"A4", "=SUM('Bad:Name'!A1:B2)", "SUM(Sheet3!A1:B2)"},
    {"A5", "=SUM(Bad:Name!A1)", "SUM(Sheet3!A1)"},
    {"A6", "=SUM(Data:History!C3)", "SUM(Data:Sheet2!C3)"},
    {"A7", "=DATA!A1", "Data!A1"},  // a current name wins over another sheet's alias
    {"A8", "=Lost!A1*2", "#REF!*2"},
    {"A9", "=SUM(Data:Lost!A1)+Data!B1", "SUM(#REF!)+Data!B1"},
    {"A10", "=Lost!Total", "#REF!"},
    {"A11", "=[1]Sheet1!A1", "[1]Sheet1!A1"},
    {"A12", "=[3]Sheet1!$A$1+1", "[2]Sheet1!$A$1+1"},
    {"A13", "=[2]Sheet1!A1", "#REF!"},
    {"A14", "=[1]!Rate", "[1]!Rate"},
    {"A15", "=A1+1", "A1+1"},
};

// Sheets come out in the order Data, Sheet2, Sheet3, Data(0), Uses, each added after the one
// before, so Uses is the fifth sheet and is read from sheet5.xml. The links are added before Uses
// gets the formulas that refer to them.
void BuildWorkbook(Workbook& workbook) {
  Worksheets& sheets = workbook.Worksheets();
  sheets.Item(1).SetName("Data");
  Worksheet& history = sheets.Add(&sheets.Item(1));
  history.AddAlias("History");
  Worksheet& bad = sheets.Add(&history);
  bad.AddAlias("Bad:Name");
  Worksheet& duplicate = sheets.Add(&bad);
  duplicate.SetName("Data(0)");
  duplicate.AddAlias("DATA");
  // The first field is the book's number in the source. Saved formulas number links by their
  // position among those written, so book 3 becomes [2] and a reference to the lost book 2 becomes
  // #REF!.
  workbook.AddExternalLink({"1", kLinkPart, "file:///C:/Q&A/Other Book.xlsx", "rId1"});
  workbook.AddExternalLink({"3", kLinkPart, "Rates.xlsx", "rId1"});
  Worksheet& uses = sheets.Add(&duplicate);
  uses.SetName("Uses");
  for (const ReferenceCase& c : kCases) uses.Range(c.cell).SetFormula(c.entered);
}

// Prints one part of the saved package through unzip. A nonzero exit fails the test but still
// returns whatever was printed.
std::string Part(const std::filesystem::path& file, const std::string& part) {
  std::string output;
  EXPECT_EQ(RunCommand("unzip -p '" + file.string() + "' '" + part + "'", output), 0) << part;
  return output;
}

// Maps each cell reference to the text of its <f> element, matching only where <f> directly
// follows the cell's start tag. The text stops at the first '<', which escaped formula text cannot
// contain.
std::map<std::string, std::string> FormulasOf(const std::string& sheetXml) {
  std::map<std::string, std::string> formulas;
  static const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"[^>]*><f>([^<]*)</f>");
  for (auto it = std::sregex_iterator(sheetXml.begin(), sheetXml.end(), cell);
       it != std::sregex_iterator(); ++it) {
    formulas[(*it)[1]] = (*it)[2];
  }
  return formulas;
}

TEST(SheetReferences, SavedFormulasAndNamesReferOnlyToWhatThePackageHas) {
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  BuildWorkbook(workbook);
  Names& names = workbook.Names();
  names.Add("Start", "=History!$A$1");
  // Both is local to Data, the first sheet, so it is written with localSheetId 0, and its alias
  // Bad:Name is saved as Sheet3.
  names.Add("Both", "='Bad:Name'!$A$1:$B$2", true, &workbook.Worksheets().Item("Data"));
  names.Add("Rate", "=[3]Sheet1!$A$1");
  ScratchFolder folder;
  const auto file = folder.Path() / "references.xlsx";
  workbook.SaveAs(file);

  const auto formulas = FormulasOf(Part(file, "xl/worksheets/sheet5.xml"));
  for (const ReferenceCase& c : kCases) {
    SCOPED_TRACE(c.entered);
    ASSERT_EQ(formulas.count(c.cell), 1u);
    EXPECT_EQ(formulas.at(c.cell), c.saved);
  }
  // Defined names must be saved with aliases replaced and links renumbered: History becomes
  // Sheet2, and book 3 becomes [2].
  const std::string book = Part(file, "xl/workbook.xml");
  EXPECT_NE(book.find("<definedName name=\"Start\">Sheet2!$A$1</definedName>"), std::string::npos)
      << book;
  EXPECT_NE(book.find("<definedName name=\"Both\" localSheetId=\"0\">Sheet3!$A$1:$B$2"),
            std::string::npos)
      << book;
  EXPECT_NE(book.find("<definedName name=\"Rate\">[2]Sheet1!$A$1</definedName>"), std::string::npos)
      << book;
  // Two links, in order, after the sheets and before the names.
  EXPECT_NE(book.find("</sheets><externalReferences><externalReference r:id=\"rId8\"/>"
                      "<externalReference r:id=\"rId9\"/></externalReferences><definedNames>"),
            std::string::npos)
      << book;
  // The relationship rId9, named by the second externalReference, must point at externalLink2.xml,
  // so the position in the list and the part name agree.
  const std::string rels = Part(file, "xl/_rels/workbook.xml.rels");
  EXPECT_NE(rels.find("Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/externalLink\" Target=\"externalLinks/externalLink2.xml\""),
            std::string::npos)
      << rels;
  EXPECT_EQ(Part(file, "xl/externalLinks/externalLink1.xml"), kLinkPart);
  // The link's own relationships keep the target as given, with its & escaped as &amp; in the
  // attribute, and mark it External.
  const std::string linkRels = Part(file, "xl/externalLinks/_rels/externalLink1.xml.rels");
  EXPECT_NE(linkRels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                          "2006/relationships/externalLinkPath\" "
                          "Target=\"file:///C:/Q&amp;A/Other Book.xlsx\" TargetMode=\"External\""),
            std::string::npos)
      << linkRels;
  // unzip reads [ ] as a wildcard.
  const std::string types = Part(file, "\\[Content_Types\\].xml");
  EXPECT_NE(types.find("<Override PartName=\"/xl/externalLinks/externalLink2.xml\" ContentType="
                       "\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                       "externalLink+xml\"/>"),
            std::string::npos)
      << types;

  // Last, the archive must pass unzip's integrity test and be read by openpyxl with no errors,
  // with cell A2 reading back with its alias replaced.
  std::string output;
  EXPECT_EQ(RunCommand("unzip -tq '" + file.string() + "'", output), 0) << output;
  const auto read = ReadWithOpenpyxl(file);
  EXPECT_TRUE(read.errors.empty()) << read.errors;
  EXPECT_EQ(read.cells.at("Uses!A2").value, "'=Sheet2!A1+1'");
}

// Where a saved formula falls back to #REF!, a name is refused instead. The missing sheet, book 2
// (which no link carries) and a sheet range ending at the missing sheet all throw, and no name is
// added.
TEST(SheetReferences, NamesRefuseSheetsAndWorkbooksTheWorkbookLacks) {
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  BuildWorkbook(workbook);
  for (const char* refersTo : {"=Lost!$A$1", "=[2]Sheet1!$A$1", "=[2]!Rate", "=Data:Lost!A1"}) {
    SCOPED_TRACE(refersTo);
    EXPECT_THROW(workbook.Names().Add("Refused", refersTo), SpreadsheetError);
  }
  EXPECT_EQ(workbook.Names().Count(), 0);
}

struct LinkCase {
  const char* what;
  ExternalLink link;
};

// A link is refused when its book number is taken or empty, when its target or target id is empty,
// or when its part is not one well-formed XML element: cut short, crossed or unclosed tags, two
// roots, text after the root, or a document type. None of them is added, so the two links from
// BuildWorkbook remain.
TEST(SheetReferences, LinksThatCouldBreakThePackageAreRefused) {
  const LinkCase kRefused[] = {
      {"book already linked", {"1", kLinkPart, "a.xlsx", "rId1"}},
      {"no book", {"", kLinkPart, "a.xlsx", "rId1"}},
      {"no target", {"5", kLinkPart, "", "rId1"}},
      {"no target id", {"5", kLinkPart, "a.xlsx", ""}},
      {"cut part", {"5", std::string(kLinkPart).substr(0, 300), "a.xlsx", "rId1"}},
      {"end tags crossed", {"5", "<a><b></a></b>", "a.xlsx", "rId1"}},
      {"two roots", {"5", "<a/><b/>", "a.xlsx", "rId1"}},
      {"text outside", {"5", "<a/>junk", "a.xlsx", "rId1"}},
      {"document type", {"5", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "a.xlsx", "rId1"}},
      {"unclosed tag", {"5", "<a><b attr=\"x></b></a>", "a.xlsx", "rId1"}},
  };
  Application application;
  Workbook& workbook = application.Workbooks().Add(kWorksheetTemplate);
  BuildWorkbook(workbook);
  for (const LinkCase& c : kRefused) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(workbook.AddExternalLink(c.link), SpreadsheetError);
  }
  EXPECT_EQ(workbook.ExternalLinks().size(), 2u);
  // Comments, quoted '>' and self-closed elements are well-formed.
  workbook.AddExternalLink({"5", "<!-- c --><a x=\"1>2\"><b/><![CDATA[<]]></a>", "b.xlsx", "r"});
  EXPECT_EQ(workbook.ExternalLinks().size(), 3u);
}

}  // namespace
}  // namespace kendor::spreadsheet
