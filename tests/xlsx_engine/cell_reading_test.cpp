// Reading cells in one pass where they are plainly written: which cells that reading takes, and
// that a worksheet read with it gives exactly the workbook the scanner's searches alone give,
// on crafted parts (well-formed, prefixed, with references, CRs, odd attribute order, missing
// references, extra attributes, truncation, garbage) and on randomly damaged ones. Both
// workbooks are saved and read back with openpyxl, and compared cell by cell.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cell_recovery_fixture.h"
#include "plain_cell.h"
#include "styles.h"
#include "workbook_reader.h"

namespace kendor {
namespace {

namespace ss = spreadsheet;
using test::WriteFile;

// ---- Which cells the one-pass reading takes. --------------------------------------------------

struct PlainCase {
  const char* name;
  std::string bytes;
  bool plain;
  const char* reference = "";
  const char* value = "";  // the v text, else the inline string
  const char* formula = "";
};

TEST(PlainCellTest, TakesOnlyCellsTheSearchesReadUnchanged) {
  const std::vector<PlainCase> cases = {
      {"number", R"(<c r="A1"><v>1.5</v></c>)", true, "A1", "1.5"},
      {"after row tags", R"(</c></row><row r="2" spans="1:4"><c r="A2" s="1"><v>7</v></c>)", true,
       "A2", "7"},
      {"empty element", R"(<c r="B2" s="1"/>)", true, "B2"},
      {"formula and value", R"(<c r="E1"><f>A1*2+B1</f><v>3</v></c>)", true, "E1", "3", "A1*2+B1"},
      {"value before formula", R"(<c r="E1"><v>3</v><f>A1</f></c>)", true, "E1", "3", "A1"},
      {"shared member", R"(<c r="D2"><f t="shared" si="0"/><v>4</v></c>)", true, "D2", "4"},
      {"inline string", R"(<c r="C1" t="inlineStr"><is><t>alpha</t></is></c>)", true, "C1",
       "alpha"},
      {"UTF-8 text", "<c r=\"A1\" t=\"str\"><v>gr\xC3\xBC\xC3\x9F</v></c>", true, "A1",
       "gr\xC3\xBC\xC3\x9F"},
      {"extra attributes", R"(<c s="2" r="A1" cm="1"  t="n"><v>1</v></c>)", true, "A1", "1"},
      {"capital attribute name", R"(<c R="A1"><v>1</v></c>)", true, "A1", "1"},
      {"prefixed cell", R"(<x:c r="A1"><x:v>1</x:v></x:c>)", false},
      {"prefixed child", R"(<c r="A1"><x:v>1</x:v></c>)", false},
      {"capital cell name", R"(<C r="A1"><v>1</v></C>)", false},
      {"capital child name", R"(<c r="A1"><V>1</V></c>)", false},
      {"reference in value", R"(<c r="A1" t="str"><v>a&amp;b</v></c>)", false},
      {"reference in attribute", R"(<c r="A1" t="&#115;"><v>1</v></c>)", false},
      {"CR in text", "<c r=\"A1\" t=\"str\"><v>a\r\nb</v></c>", false},
      {"CR between attributes", "<c\rr=\"A1\"><v>1</v></c>", false},
      {"zero byte", std::string("<c r=\"A1\"><v>1\0</v></c>", 23), false},
      {"invalid UTF-8", "<c r=\"A1\" t=\"str\"><v>a\xFF</v></c>", false},
      {"no reference", R"(<c t="n"><v>1</v></c>)", false},
      {"spaces around =", R"(<c r = "A1"><v>1</v></c>)", false},
      {"space in value", R"(<c r="A1" t=" s"><v>1</v></c>)", false},
      {"> in value", R"(<c r="A1" t="a>b"><v>1</v></c>)", false},
      {"attributes not apart", R"(<c r="A1"t="s"><v>1</v></c>)", false},
      {"unknown child", R"(<c r="A1"><v>1</v><extLst/></c>)", false},
      {"two values", R"(<c r="A1"><v>1</v><v>2</v></c>)", false},
      {"text between children", R"(<c r="A1">x<v>1</v></c>)", false},
      {"escape in inline string", R"(<c r="A1" t="inlineStr"><is><t>a_x000D_b</t></is></c>)",
       false},
      {"rich inline string", R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r></is></c>)", false},
      {"end tag with space", R"(<c r="A1"><v>1</v></c ><c r="A2"/>)", false},
      {"truncated", R"(<c r="A1"><v>1</v)", false},
      {"no cell", R"(<row r="1"></row>)", false},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlainCell cell;
    ASSERT_EQ(c.plain, ReadPlainCell(c.bytes, cell));
    if (!c.plain) continue;
    EXPECT_EQ(c.reference, cell.reference);
    EXPECT_EQ(c.value, cell.hasValue ? cell.value : cell.inlineString);
    EXPECT_EQ(c.formula, cell.formula);
    EXPECT_EQ('<', c.bytes[cell.tagStart]);
    EXPECT_TRUE(c.bytes.compare(cell.contentEnd, 4, "</c>") == 0 || c.bytes[cell.contentEnd] == '/');
  }
}

// ---- The same workbook either way. ----------------------------------------------------------

// Every case becomes a sheet of two workbooks, one read the default way and one by the searches
// alone; the log of each case and finally the saved workbooks must be the same.
class CellReadingTest : public CellRecoveryTest {
 protected:
  CellReadingTest() {
    WriteFile(folder_ / "xl/styles.xml",
              R"(<styleSheet><numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/>)"
              R"(</numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/>)"
              R"(<xf numFmtId="49"/></cellXfs></styleSheet>)");
    ReadStyles(file_, folder_.Path().string());
  }

  void Add(const std::string& part) {
    const std::string name = "case" + std::to_string(++cases_);
    SCOPED_TRACE(name + ": " + part);
    const std::string path = (folder_ / "sheet.xml").string();
    WriteFile(path, part);
    log_.clear();
    const uint64_t plainCount = RecoverInto(plain_, name, path, CellReading::kPlainCellsInOnePass);
    const std::vector<std::string> plainLog = std::move(log_);
    log_.clear();
    const uint64_t searchedCount = RecoverInto(searched_, name, path, CellReading::kSearchesOnly);
    EXPECT_EQ(searchedCount, plainCount);
    EXPECT_EQ(log_, plainLog);
  }

  void ExpectSameWorkbooks() {
    const auto plainFile = folder_ / "plain.xlsx";
    const auto searchedFile = folder_ / "searched.xlsx";
    plain_.SaveAs(plainFile);
    searched_.SaveAs(searchedFile);
    const ss::testing::ReadWorkbook plain = ss::testing::ReadWithOpenpyxl(plainFile);
    const ss::testing::ReadWorkbook searched = ss::testing::ReadWithOpenpyxl(searchedFile);
    ASSERT_TRUE(plain.errors.empty()) << plain.errors;
    ASSERT_TRUE(searched.errors.empty()) << searched.errors;
    EXPECT_EQ(searched.sheets, plain.sheets);
    EXPECT_EQ(searched.arrayRanges, plain.arrayRanges);
    EXPECT_FALSE(searched.cells.empty());
    for (const auto& [key, cell] : searched.cells) {
      SCOPED_TRACE(key);
      const auto found = plain.cells.find(key);
      ASSERT_NE(found, plain.cells.end()) << "missing cell";
      EXPECT_EQ(cell.type, found->second.type);
      EXPECT_EQ(cell.value, found->second.value);  // the formula text under a formula
      EXPECT_EQ(cell.cached, found->second.cached);
      EXPECT_EQ(cell.numberFormat, found->second.numberFormat);
      ExpectSameCellInMemory(key);
    }
    for (const auto& [key, cell] : plain.cells)
      EXPECT_EQ(1u, searched.cells.count(key)) << "extra cell " << key;
  }

 private:
  // The saved file may spell two texts alike (a CR and its escape): the cells themselves are
  // compared too, value with its type, formula and number format.
  void ExpectSameCellInMemory(const std::string& key) {
    const std::size_t bang = key.rfind('!');
    const std::string sheet = key.substr(0, bang);
    const std::string address = key.substr(bang + 1);
    ss::Range plain = plain_.Worksheets().Item(sheet).Range(address);
    ss::Range searched = searched_.Worksheets().Item(sheet).Range(address);
    EXPECT_EQ(searched.Value2(), plain.Value2());
    EXPECT_EQ(searched.HasFormula() ? searched.Formula() : "",
              plain.HasFormula() ? plain.Formula() : "");
    EXPECT_EQ(searched.NumberFormat(), plain.NumberFormat());
  }

  uint64_t RecoverInto(ss::Workbook& workbook, const std::string& name, const std::string& path,
                       CellReading reading) {
    ss::Worksheets& sheets = workbook.Worksheets();
    ss::Worksheet& sheet = cases_ == 1 ? sheets.Item(1) : sheets.Add(&sheets.Item(cases_ - 1));
    sheet.SetName(name);
    return RecoverWorksheet(file_, path, strings_, sheet, reading);
  }

  ss::Workbook& plain_ = application_.Workbooks().Add();
  ss::Workbook& searched_ = application_.Workbooks().Add();
  int cases_ = 0;
};

// Rows of every kind of cell the one-pass reading takes, with a few it must leave alone.
const char kMixedRows[] =
    R"(<row r="1" spans="1:6"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>2</v></c>)"
    R"(<c r="C1" t="inlineStr"><is><t xml:space="preserve"> alpha </t></is></c>)"
    R"(<c r="D1" s="1"><v>43831</v></c><c r="E1"><f>A1*2+B1</f><v>3</v></c>)"
    R"(<c r="F1" t="b"><v>1</v></c></row>)"
    R"(<row r="2"><c r="A2" t="e"><v>#N/A</v></c><c r="B2" s="2" t="str"><f>"x"</f><v>x</v></c>)"
    R"(<c r="C2" t="s"><v/></c><c r="D2"><f t="shared" ref="D2:D4" si="0">A2+1</f><v>1</v></c>)"
    R"(<c r="E2" t="d"><v>2024-03-15</v></c><c r="F2" s="3"/></row>)"
    R"(<row r="3"><c r="D3"><f t="shared" si="0"/><v>2</v></c>)"
    R"(<c r="E3"><f t="array" ref="E3:E4">A3:A4*2</f><v>0</v></c><c r="F3" t="str"><v>a&lt;b</v></c></row>)"
    R"(<row r="4"><c r="D4"><f t="shared" si="0"/><v>3</v></c><c r="A4"><v>9</v></c></row>)";

TEST_F(CellReadingTest, OnePassReadingGivesTheWorkbookOfTheSearches) {
  const std::vector<std::string> fragments = {
      kMixedRows,
      // namespace prefixes, on cells, children or both
      R"(<x:row r="1"><x:c r="A1" t="s"><x:v>1</x:v></x:c><c r="B1"><x:f>A1</x:f><v>0</v></c>)"
      R"(<c r="C1"><v>5</v></c></x:row>)",
      // character references and escapes
      R"(<row r="1"><c r="A1" t="str"><v>a&amp;b&#65;&#x42;</v></c><c r="B1"><f>A1&amp;"&lt;"</f>)"
      R"(<v>x</v></c><c r="C1" t="inlineStr"><is><t>a_x000D_b</t></is></c><c r="D1"><v>2</v></c></row>)",
      // CRs in texts and between attributes
      "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc</v></c><c\rr=\"B1\"><v>1</v></c>"
      "<c r=\"C1\"\r\nt=\"b\"><v>0</v></c></row>",
      // attributes in any order, in capitals, doubled, with extra ones and either quote
      R"(<row r="1"><c t="s" s="1" r="A1"><v>0</v></c><c R="B1" T="B"><v>1</v></c>)"
      R"(<c r="C1" r="D9" cm="1" vm='2' ph="1"><v>4</v></c><c r='D1' s='3'><v>5</v></c>)"
      R"(<c r="E1" t="str"><f t="normal" ca="1">NOW()</f><v>x</v></c></row>)",
      // cells without references, after row tags with and without r
      R"(<row r="3"><c><v>1</v></c><c t="s"><v>2</v></c></row><row><c><v>3</v></c></row>)"
      R"(<row r="7"><c r="C7"><v>4</v></c><c><v>5</v></c></row>)",
      // garbage between cells, comments and processing instructions
      R"(<row r="1"><c r="A1"><v>1</v></c>junk<!-- <c r="Z9"><v>9</v></c> --><?pi x?>)"
      R"(<cc r="B1"/><col/><c r="B1"><v>2</v></c> &amp; <c r="C1"><v>3</v></c></row>)",
      // odd but well-formed layout: spaces, tabs and new lines everywhere they may be
      "<row r=\"1\">\n <c r=\"A1\"\tt=\"n\" >\n  <v>1</v>\n </c>\n <c r=\"B1\"  />"
      "<c r=\"C1\" t=\"inlineStr\"><is>\n<t>x y</t>\n</is></c></row>",
      // non-ASCII texts, valid and invalid
      "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>gr\xC3\xBC\xC3\x9F \xE2\x82\xAC</v></c>"
      "<c r=\"B1\" t=\"str\"><v>bad\xFF\xFE</v></c><c r=\"C1\" t=\"str\"><f>\"\xC3\xA9\"</f>"
      "<v>\xC3\xA9</v></c></row>",
      // zero bytes
      std::string("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>ab\0cd</v></c><c r=\"B1\"><v>7</v></c>") +
          std::string(1, '\0') + "<c r=\"C1\"><v>8</v></c></row>",
      // unknown children, doubled children, empty ones
      R"(<row r="1"><c r="A1"><v>1</v><extLst><ext/></extLst></c><c r="B1"><v>1</v><v>2</v></c>)"
      R"(<c r="C1"><f>A1</f><f>B1</f><v>0</v></c><c r="D1" t="str"><f/><v/></c>)"
      R"(<c r="E1" t="inlineStr"><is><r><t>ri</t></r><r><t>ch</t></r></is></c></row>)",
      // a value holding ">" and a tag end with space
      R"(<row r="1"><c r="A1" t="str"><v>a>b</v></c><c r="B1" t="a>b"><v>1</v></c>)"
      R"(<c r="C1"><v>2</v></c ><c r="D1"><v>3</v></c></row>)",
      // capitals in element names
      R"(<row r="1"><C r="A1"><V>1</V></C><c r="B1"><V>2</V></c><c r="C1"><v>3</v></C></row>)",
  };
  for (const std::string& fragment : fragments) Add(test::SheetXml(fragment));
  // an empty part: the scanner's view of it has no bytes behind it
  Add("");
  // truncated at every byte of a plain row, and in the middle of cells of the mixed rows
  const std::string plainRow = test::SheetXml(
      R"(<row r="1"><c r="A1" s="2"><f>B1*2</f><v>4</v></c><c r="B1" t="inlineStr"><is><t>ab</t></is></c></row>)");
  const std::size_t rowStart = plainRow.find("<row");
  for (std::size_t cut = rowStart + 10; cut < plainRow.size() - 30; cut += 3)
    Add(plainRow.substr(0, cut));
  // randomly damaged mixed rows
  const std::string mixed = test::SheetXml(kMixedRows);
  std::mt19937 random(20261213);
  for (int i = 0; i < 60; ++i) {
    std::string damaged = mixed;
    for (int flips = 0; flips < 3; ++flips) {
      const std::size_t at = rowStart + random() % (damaged.size() - rowStart);
      const char kinds[] = {'<', '>', '/', '"', '\'', ' ', '=', 'c', 'C', 'v', '\0', ':', '&',
                            '\r', '\xC3', '_', 'x'};
      damaged[at] = kinds[random() % sizeof kinds];
    }
    Add(damaged);
  }
  ExpectSameWorkbooks();
}

TEST_F(CellReadingTest, CellsAcrossTheScannersWindowsAreReadTheSame) {
  std::string rows;
  std::mt19937 random(7);
  for (int row = 1; rows.size() < 2 * XmlPartScanner::kWindowSize + 1000; ++row) {
    const std::string r = std::to_string(row);
    rows += "<row r=\"" + r + "\">" + std::string(random() % 5, ' ') + "<c r=\"A" + r +
            "\"><v>" + r + "</v></c><c r=\"B" + r + "\" t=\"inlineStr\"><is><t>" +
            std::string(random() % 40, 'x') + "</t></is></c><c r=\"C" + r + "\"><f>A" + r +
            "*2</f><v>" + std::to_string(row * 2) + "</v></c></row>";
  }
  Add(test::SheetXml(rows));
  ExpectSameWorkbooks();
}

}  // namespace
}  // namespace kendor
