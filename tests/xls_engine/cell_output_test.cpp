// Small hand-built workbooks whose every output cell is read back by openpyxl: shared, array
// and data-table formulas with their cached results, a chart inside a worksheet, number formats
// and text cells. Each case lists the whole output, so a cell or sheet too many fails it.
#include <gtest/gtest.h>

#include <optional>

#include "test_support.h"
#include "xls_builder.h"

namespace kendor::test {
namespace {

// Every sheet and every stored cell: "sheet NAME", then "A1 <formula or value> <cached value>
// <number format>", then "array A1:B2" for each array formula.
const char* kCellDumpScript = R"(
import sys, openpyxl
formulas = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
for sheet in formulas.worksheets:
    print("sheet", sheet.title)
    for (row, column), cell in sorted(sheet._cells.items()):
        if cell.value is None:
            continue
        cached = values[sheet.title][cell.coordinate].value
        print("%s %r %r %s" % (cell.coordinate, cell.value, cached, cell.number_format))
    for coordinate, attributes in sorted(sheet.formula_attributes.items()):
        if attributes.get("t") == "array":
            print("array", attributes.get("ref"))
)";

Bytes Exp(uint16_t row, uint16_t column) {
  return {0x01, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8),
          static_cast<uint8_t>(column), static_cast<uint8_t>(column >> 8)};
}

// tRefN: the cell one column to the right of the cell that uses the formula.
const Bytes kRightNeighbour = {0x2C, 0, 0, 0x01, 0xC0};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes SharedFormula(uint16_t firstRow, uint16_t lastRow, uint8_t firstColumn, uint8_t lastColumn,
                    const Bytes& tokens) {
  return Body()
      .U16(firstRow)
      .U16(lastRow)
      .U8(firstColumn)
      .U8(lastColumn)
      .U8(0)
      .U8(2)
      .U16(static_cast<uint32_t>(tokens.size()))
      .Raw(tokens)
      .Get();
}

Bytes ArrayFormula(uint16_t firstRow, uint16_t lastRow, uint8_t column, const Bytes& tokens) {
  return Body()
      .U16(firstRow)
      .U16(lastRow)
      .U8(column)
      .U8(column)
      .U16(0)
      .U32(0)
      .U16(static_cast<uint32_t>(tokens.size()))
      .Raw(tokens)
      .Get();
}

Bytes NumberWithFormat(uint16_t row, uint16_t column, uint16_t xf, double value) {
  return Body().U16(row).U16(column).U16(xf).F64(value).Get();
}

Bytes XfWithFormat(uint16_t format) {
  return Body().U16(0).U16(format).U16(0x0001).Raw(Bytes(14, 0)).Get();
}

Bytes ChartBof() {
  return Body().U16(0x0600).U16(0x0020).U16(0x0DBB).U16(0x07CC).U32(0).U32(6).Get();
}

struct Case {
  const char* what;
  std::vector<std::pair<uint16_t, Bytes>> records;
  std::vector<std::string> dump;  // the whole expected output
  bool sharedFormulas = true;
  bool arrayFormulas = true;
};

std::vector<Case> Cases() {
  // A1 and A3 share =B<row>*2 over A1:B3; A2 and B1 arrive after the SHRFMLA record inside
  // its rectangle; B2 and B3 stay empty.
  const Bytes timesTwo = Cat({kRightNeighbour, {0x1E, 2, 0, 0x05}});
  const std::vector<std::pair<uint16_t, Bytes>> sharedWithOthers = {
      {0x0006, FormulaBody(0, 0, CachedNumber(2), Exp(0, 0)).Get()},
      {0x04BC, SharedFormula(0, 2, 0, 1, timesTwo)},
      {0x0203, NumberBody(0, 1, 1).Get()},
      {0x0203, NumberBody(1, 0, 5).Get()},
      {0x0006, FormulaBody(2, 0, CachedNumber(6), Exp(0, 0)).Get()},
  };
  // Members of =B<row> in column A caching a number, a string, a boolean and an error.
  const std::vector<std::pair<uint16_t, Bytes>> everyResult = {
      {0x0006, FormulaBody(0, 0, CachedNumber(1.5), Exp(0, 0)).Get()},
      {0x04BC, SharedFormula(0, 3, 0, 0, kRightNeighbour)},
      {0x0006, FormulaBody(1, 0, CachedSpecial(0, 0), Exp(0, 0)).Get()},
      {0x0207, Body().Biff8String("abc", 2).Get()},
      {0x0006, FormulaBody(2, 0, CachedSpecial(1, 1), Exp(0, 0)).Get()},
      {0x0006, FormulaBody(3, 0, CachedSpecial(2, 0x07), Exp(0, 0)).Get()},
  };
  // {=B1:B2*2} over A1:A2.
  const Bytes area = {0x25, 0, 0, 1, 0, 0x01, 0xC0, 0x01, 0xC0, 0x1E, 2, 0, 0x05};
  const std::vector<std::pair<uint16_t, Bytes>> array = {
      {0x0006, FormulaBody(0, 0, CachedNumber(10), Exp(0, 0)).Get()},
      {0x0221, ArrayFormula(0, 1, 0, area)},
      {0x0006, FormulaBody(1, 0, CachedNumber(20), Exp(0, 0)).Get()},
  };
  // Plain formulas filled down column A, broken by an absolute one filled down too, and the
  // same shapes in column C: each cell keeps its own text whichever formula came before it.
  auto timesTwoOf = [](uint16_t row, uint16_t column, bool relative) {
    const uint16_t flags = relative ? 0xC000 : 0;
    return Cat({{0x24, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8),
                 static_cast<uint8_t>(column), static_cast<uint8_t>((column | flags) >> 8)},
                {0x1E, 2, 0, 0x05}});
  };
  auto plain = [](uint16_t row, uint16_t column, double cached, const Bytes& tokens) {
    return std::pair<uint16_t, Bytes>{0x0006,
                                      FormulaBody(row, column, CachedNumber(cached), tokens).Get()};
  };
  const std::vector<std::pair<uint16_t, Bytes>> filledDown = {
      plain(0, 0, 2, timesTwoOf(0, 1, true)),  plain(0, 2, 4, timesTwoOf(0, 0, true)),
      plain(1, 0, 4, timesTwoOf(1, 1, true)),  plain(1, 2, 8, timesTwoOf(1, 1, true)),
      plain(2, 0, 6, timesTwoOf(2, 1, false)), plain(3, 0, 6, timesTwoOf(2, 1, false)),
      plain(4, 0, 10, timesTwoOf(4, 1, true)),
  };
  return {
      {"plain formulas filled down, broken by others, in two columns",
       filledDown,
       {"sheet S", "A1 '=B1*2' 2 General", "C1 '=A1*2' 4 General", "A2 '=B2*2' 4 General",
        "C2 '=B2*2' 8 General", "A3 '=$B$3*2' 6 General", "A4 '=$B$3*2' 6 General",
        "A5 '=B5*2' 10 General"}},
      {"a later cell inside a shared formula's rectangle, and cells that are no members",
       sharedWithOthers,
       {"sheet S", "A1 '=B1*2' 2 General", "B1 1 1 General", "A2 5 5 General",
        "A3 '=B3*2' 6 General"}},
      {"shared formulas off: the members keep their cached results",
       sharedWithOthers,
       {"sheet S", "A1 2 2 General", "B1 1 1 General", "A2 5 5 General", "A3 6 6 General"},
       false},
      {"cached results of every type under tExp",
       everyResult,
       {"sheet S", "A1 '=B1' 1.5 General", "A2 '=B2' 'abc' General", "A3 '=B3' True General",
        "A4 '=B4' '#DIV/0!' General"}},
      {"array members keep their own results",
       array,
       {"sheet S", "A1 '=B1:B2*2' 10 General", "A2 20 20 General", "array A1:A2"}},
      {"array formulas off: the members keep their cached results",
       array,
       {"sheet S", "A1 10 10 General", "A2 20 20 General"},
       true,
       false},
      {"a data-table cell keeps its cached result as a value",
       {{0x0006, FormulaBody(0, 0, CachedNumber(7), {0x02, 0, 0, 0, 0}).Get()}},
       {"sheet S", "A1 7 7 General"}},
      {"a chart inside the worksheet gives no cells",
       {{0x0203, NumberBody(0, 0, 1).Get()},
        {0x0809, ChartBof()},
        {0x0203, NumberBody(0, 0, 99).Get()},
        {0x0204, Body().U16(0).U16(1).U16(15).Biff8String("series", 2).Get()},
        {0x000A, {}},
        {0x0203, NumberBody(1, 0, 2).Get()}},
       {"sheet S", "A1 1 1 General", "A2 2 2 General"}},
      // The MULBLANK's cell formats spell a NUMBER record (J10 = 77): the scan goes on after
      // the MULBLANK, so it is no cell.
      {"a blank run is read past whole, blank cells off",
       {{0x0203, NumberBody(0, 0, 1).Get()},
        {0x00BE,
         Body().U16(5).U16(0).U16(0x0203).U16(14).U16(9).U16(9).U16(15).F64(77).U16(8).Get()}},
       {"sheet S", "A1 1 1 General"}},
      {"built-in and custom date formats, a text cell",
       {{0x0203, NumberWithFormat(0, 0, 16, 45000)},
        {0x0203, NumberWithFormat(1, 0, 17, 45000.5)},
        {0x00FD, LabelSstBody(2, 0, 0).Get()},
        {0x0203, NumberWithFormat(3, 0, 18, 3)}},
       {"sheet S",
        "A1 datetime.datetime(2023, 3, 15, 0, 0) datetime.datetime(2023, 3, 15, 0, 0) "
        "mm-dd-yy",
        "A2 datetime.datetime(2023, 3, 15, 12, 0) datetime.datetime(2023, 3, 15, 12, 0) "
        "yyyy-mm-dd hh:mm",
        "A3 'text' 'text' @", "A4 3 3 General"}},
  };
}

TEST(CellOutput, EveryCellReadsBackWithItsValueFormulaAndFormat) {
  ScratchFolder folder;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    WorkbookLayout layout;
    layout.sharedStrings = {"text"};
    // XF 16: built-in format 14 (a date); XF 17: custom format 164; XF 18: a code the
    // application refuses, which leaves General.
    layout.globals = {{0x041E, Body().U16(164).Biff8String("yyyy-mm-dd hh:mm", 2).Get()},
                      {0x041E, Body().U16(165).Biff8String("[Red", 2).Get()},
                      {0x00E0, XfWithFormat(14)},
                      {0x00E0, XfWithFormat(164)},
                      {0x00E0, XfWithFormat(165)}};
    layout.sheets = {SheetLayout{"S", c.records}};
    WriteFile(folder.File("book.xls"), BuildXls(layout));
    TOptionsStruct options = CliDefaultOptions();
    options.bSharedFormula = c.sharedFormulas ? -1 : 0;
    options.bArrayFormula = c.arrayFormulas ? -1 : 0;
    ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx"), nullptr, &options), 1);
    std::string expected;
    for (const std::string& line : c.dump) expected += line + "\n";
    EXPECT_EQ(RunPython(kCellDumpScript, {folder.File("book.xlsx")}), expected);
  }
}

}  // namespace
}  // namespace kendor::test
