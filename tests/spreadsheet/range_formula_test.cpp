// range_formula_test.cpp -- formulas on cells and rectangles, array formulas and Copy.
#include <gtest/gtest.h>

#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

class RangeFormula : public testing::Test {
 protected:
  // Members initialise in declaration order, so application_ exists before workbook_ and sheet_
  // bind to it. Each test gets a fresh one-workbook application.
  Application application_;
  Workbook& workbook_ = application_.Workbooks().Add();
  Worksheet& sheet_ = workbook_.ActiveSheet();
};

struct FormulaCase {
  std::string text;
  // The expected stored form of text. Null means SetFormula must throw instead.
  const char* stored;  // nullptr: refused
};

TEST_F(RangeFormula, RefusesWhatDoesNotParseOrReachesPastTheSheet) {
  // Accepted text is normalised: function names and references are upper-cased, quoted sheet names
  // are kept as given, and a prefixed function stays prefixed. Refused text: incomplete
  // expressions, references past XFD1048576, 200 nested parentheses, and a formula of 8,201
  // characters.
  const FormulaCase cases[] = {
      {"=sum(a1:b2)*2", "=SUM(A1:B2)*2"},
      {"=A1+$B$2", "=A1+$B$2"},
      {"='My Sheet'!$A1", "='My Sheet'!$A1"},
      {"=XFD1048576", "=XFD1048576"},
      {"=_xlfn.CONCAT(A1,\"x\")", "=_xlfn.CONCAT(A1,\"x\")"},
      {"=1+", nullptr},
      {"=SUM(", nullptr},
      {"=", nullptr},
      {"=\"open", nullptr},
      {"=A1048577", nullptr},
      {"=XFE1", nullptr},
      {"=" + std::string(200, '(') + "1" + std::string(200, ')'), nullptr},
      {"=" + std::string(8200, '1'), nullptr},
  };
  Range cell = sheet_.Cells(1, 1);
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Resetting to =1 before every case lets a refused case prove that the earlier formula
    // survived.
    cell.SetFormula("=1");
    if (c.stored) {
      EXPECT_NO_THROW(cell.SetFormula(c.text));
      EXPECT_EQ(cell.Formula(), c.stored);
    } else {
      EXPECT_THROW(cell.SetFormula(c.text), SpreadsheetError);
      EXPECT_EQ(cell.Formula(), "=1");
    }
  }
}

TEST_F(RangeFormula, ARectangleShiftsRelativeReferencesPerCell) {
  // One formula set on B2:C3 is taken as written for the top-left cell and shifted for the others:
  // relative parts move by the cell's offset, and $ parts stay. For C3, one row and one column on,
  // A1 becomes B2, A$1 becomes B$1 and $A1 becomes $A2.
  sheet_.Range("B2:C3").SetFormula("=A1+$A$1+A$1+$A1");
  EXPECT_EQ(sheet_.Range("B2").Formula(), "=A1+$A$1+A$1+$A1");
  EXPECT_EQ(sheet_.Range("C2").Formula(), "=B1+$A$1+B$1+$A1");
  EXPECT_EQ(sheet_.Range("B3").Formula(), "=A2+$A$1+A$1+$A2");
  EXPECT_EQ(sheet_.Range("C3").Formula(), "=B2+$A$1+B$1+$A2");
}

TEST_F(RangeFormula, KeepsThePreviousValueAsTheCachedResult) {
  Range cell = sheet_.Cells(4, 1);
  cell.SetValue("12.5");
  cell.SetFormula("=A1*2");
  EXPECT_TRUE(cell.HasFormula());
  // The text 12.5 is entered as a number and stays the Value after SetFormula. A1 is empty, so the
  // value is not the formula's result; setting a formula does not compute it.
  EXPECT_EQ(cell.Value(), Variant(12.5));
  cell.SetValue(3);  // a value replaces the formula
  EXPECT_FALSE(cell.HasFormula());
  cell.SetFormula("7%");  // without "=": entered as text
  EXPECT_FALSE(cell.HasFormula());
  // 7% entered as text becomes the number 0.07.
  EXPECT_DOUBLE_EQ(cell.Value().Number(), 0.07);
}

TEST_F(RangeFormula, CopyMovesFormulaValueAndFormat) {
  Range source = sheet_.Range("B2");
  source.SetValue(10);
  source.SetFormula("=A1*2+$A$1");
  source.SetNumberFormat("0.00");
  // One source cell is repeated into each cell of B3:B5 with its cached value and format. Relative
  // references shift by the row offset, so B4 gets A3 while $A$1 stays.
  source.Copy(sheet_.Range("B3:B5"));
  for (int row = 3; row <= 5; ++row) {
    SCOPED_TRACE(row);
    Range cell = sheet_.Cells(row, 2);
    EXPECT_EQ(cell.Formula(), "=A" + std::to_string(row - 1) + "*2+$A$1");
    EXPECT_EQ(cell.Value(), Variant(10));
    EXPECT_EQ(cell.NumberFormat(), "0.00");
  }
  // Moved above the first row, the relative reference is lost.
  sheet_.Range("A2").SetFormula("=A1");
  // A1 seen from A2 is one row up. Copied into A1, it would point at row 0, so it becomes #REF!.
  sheet_.Range("A2").Copy(sheet_.Range("A1"));
  EXPECT_EQ(sheet_.Range("A1").Formula(), "=#REF!");
}

TEST_F(RangeFormula, CopyTilesWholeMultiplesOnly) {
  sheet_.Range("A1").SetValue(1);
  sheet_.Range("A2").SetValue("x");
  // The two-row source tiles into C1:C4 twice, but into D1:D3 only once, leaving D3 empty: a
  // partial tile is not written.
  sheet_.Range("A1:A2").Copy(sheet_.Range("C1:C4"));
  EXPECT_EQ(sheet_.Range("C3").Value(), Variant(1));
  EXPECT_EQ(sheet_.Range("C4").Value(), Variant("x"));
  sheet_.Range("A1:A2").Copy(sheet_.Range("D1:D3"));
  EXPECT_EQ(sheet_.Range("D2").Value(), Variant("x"));
  EXPECT_TRUE(sheet_.Range("D3").Value().IsEmpty());
  // A blank source cell blanks the destination.
  sheet_.Range("Z1").Copy(sheet_.Range("C1"));
  EXPECT_TRUE(sheet_.Range("C1").Value().IsEmpty());
}

TEST_F(RangeFormula, CopyToAnotherSheetAndWorkbook) {
  Worksheet& second = workbook_.Worksheets().Add(&sheet_);
  Workbook& other = application_.Workbooks().Add();
  sheet_.Range("A1").SetFormula("=B1");
  sheet_.Range("A1").SetNumberFormat("0.0%");
  // References shift by the destination offset whatever the sheet or workbook. A1 to C3 moves B1
  // to D3, A1 to A2 moves it to B2, and the format travels too.
  sheet_.Range("A1").Copy(second.Range("C3"));
  sheet_.Range("A1").Copy(other.ActiveSheet().Range("A2"));
  EXPECT_EQ(second.Range("C3").Formula(), "=D3");
  EXPECT_EQ(other.ActiveSheet().Range("A2").Formula(), "=B2");
  EXPECT_EQ(other.ActiveSheet().Range("A2").NumberFormat(), "0.0%");
  // Two cells starting at XFD1 would reach past the last column, so the copy throws.
  EXPECT_THROW(sheet_.Range("A1:B1").Copy(sheet_.Range("XFD1")), SpreadsheetError);
}

TEST_F(RangeFormula, ArrayFormulaCoversItsRange) {
  sheet_.Range("C2").SetValue(4);
  Range array = sheet_.Range("C1:C3");
  // C2 held 4 before the array formula and keeps it as the cached result. The one formula reads
  // back upper-cased from every member cell.
  array.SetFormulaArray("=a1:a3*2");
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(sheet_.Cells(row, 3).HasArray());
    EXPECT_EQ(sheet_.Cells(row, 3).Formula(), "=A1:A3*2");
  }
  EXPECT_EQ(sheet_.Range("C2").Value(), Variant(4));
  // Part of the array cannot change; the whole of it can.
  EXPECT_THROW(sheet_.Range("C2").SetValue(5), SpreadsheetError);
  // Covering the array only in part throws, whether by a formula, an array formula, or a copy into
  // or out of it.
  EXPECT_THROW(sheet_.Range("C3:C4").SetFormula("=1"), SpreadsheetError);
  EXPECT_THROW(sheet_.Range("B3:C4").SetFormulaArray("=1"), SpreadsheetError);
  EXPECT_THROW(sheet_.Range("A1").Copy(sheet_.Range("C1")), SpreadsheetError);
  EXPECT_THROW(sheet_.Range("C1").Copy(sheet_.Range("E1")), SpreadsheetError);
  // Formats are not locked: a member cell takes one and keeps its value.
  EXPECT_NO_THROW(sheet_.Range("C2").SetNumberFormat("0.0"));
  EXPECT_EQ(sheet_.Range("C2").Value(), Variant(4));
  // A write covering the whole array and more removes the array, and each cell takes the new
  // value.
  sheet_.Range("C1:C4").SetValue(9);
  EXPECT_FALSE(sheet_.Range("C2").HasArray());
  EXPECT_EQ(sheet_.Range("C2").Value(), Variant(9));
}

TEST_F(RangeFormula, ArrayFormulaRefusals) {
  Range range = sheet_.Range("A1:B2");
  // Array text must start with = and must parse. After both refusals A1 has no array.
  EXPECT_THROW(range.SetFormulaArray("A1*2"), SpreadsheetError);
  EXPECT_THROW(range.SetFormulaArray("=A1*"), SpreadsheetError);
  EXPECT_FALSE(sheet_.Range("A1").HasArray());
  range.SetFormulaArray("={1,2;3,4}");
  // A new array over exactly the old one replaces it. B2 reads =A1 unshifted, since an array keeps
  // one formula for all its cells.
  range.SetFormulaArray("=A1");  // replaces the whole array
  EXPECT_EQ(sheet_.Range("B2").Formula(), "=A1");
}

// A formula filled down or across from a pattern's cell goes in from the pattern, stored as a
// fresh parse would store it; any other text is left for the caller to enter, nothing written.
TEST_F(RangeFormula, AFormulaLikeAPatternGoesInWithoutAParse) {
  // The pattern's text is anchored at row 1, column 5 (E1). WriteFormulaLike takes a formula only
  // if it equals that text moved to the target cell: for E7 every relative row gains 6, for F2
  // both row and column gain 1, and for D1 column A falls off the sheet.
  const FormulaPattern pattern("A1*2+$B$1+SUM(C1:C3)", 1, 5);
  const struct {
    const char* cell;
    std::string formula;
    bool taken;
  } cases[] = {
      {"E1", "A1*2+$B$1+SUM(C1:C3)", true},
      {"E7", "=A7*2+$B$1+SUM(C7:C9)", true},
      {"F2", "B2*2+$B$1+SUM(D2:D4)", true},
      {"E7", "A7*3+$B$1+SUM(C7:C9)", false},    // another constant
      {"E7", "a7*2+$b$1+sum(c7:c9)", false},    // same formula, not as the pattern spells it
      {"E7", "A7*2+$B$2+SUM(C7:C9)", false},    // an absolute reference that moved
      {"E8", "A7*2+$B$1+SUM(C7:C9)", false},    // written for another row
      {"D1", "#REF!*2+$B$1+SUM(B1:B3)", true},  // moved off the sheet, as a copy would be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " " + c.formula);
    // A separate application parses each formula with WriteFormula, giving what a fresh parse
    // stores to compare against.
    Application reference;
    Worksheet& parsed = reference.Workbooks().Add().ActiveSheet();
    parsed.Range(c.cell).WriteFormula(c.formula, Variant(3.0));
    Range cell = sheet_.Range(c.cell);
    // Clearing the cell first lets a refused formula be shown to write neither formula nor value.
    cell.WriteValue(Variant());
    EXPECT_EQ(c.taken, cell.WriteFormulaLike(pattern, c.formula, Variant(3.0)));
    EXPECT_EQ(c.taken ? parsed.Range(c.cell).Formula() : "", cell.Formula());
    EXPECT_EQ(c.taken ? Variant(3.0) : Variant(), cell.Value());
  }
  // A two-cell range returns false even for the pattern's own text.
  EXPECT_FALSE(sheet_.Range("E1:E2").WriteFormulaLike(pattern, "A1*2+$B$1+SUM(C1:C3)", 1.0));
}

}  // namespace
// Typed writes take a value or formula as the caller's file typed it: no text entry, no
// formatting, and a formula stays a formula in a cell formatted as text.
TEST_F(RangeFormula, TypedWritesStoreWhatTheyAreGiven) {
  // B1 is formatted as text first, to show that typed writes ignore that format.
  sheet_.Range("B1").SetNumberFormat("@");
  const struct {
    const char* cell;
    Variant value;
  } values[] = {
      {"A1", Variant("007")}, {"A2", Variant("=1+1")}, {"A3", Variant("12%")},
      {"A4", Variant("'x")},  {"A5", Variant(true)},   {"A6", Variant(CellError::kRef)},
      {"B1", Variant(2.5)},   {"A7", Variant("")},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(v.cell);
    Range cell = sheet_.Range(v.cell);
    cell.WriteValue(v.value);
    EXPECT_EQ(v.value, cell.Value());
    EXPECT_FALSE(cell.HasFormula());
  }
  EXPECT_EQ("General", sheet_.Range("A3").NumberFormat());
  EXPECT_EQ("@", sheet_.Range("B1").NumberFormat());

  Range textCell = sheet_.Range("B1");
  // The formula and the given cached value are stored as they are, even in a text-formatted cell.
  textCell.WriteFormula("=A1&\"!\"", Variant("007!"));
  EXPECT_EQ("=A1&\"!\"", textCell.Formula());
  EXPECT_EQ(Variant("007!"), textCell.Value());
  // A formula that does not parse throws and leaves the previous formula in place.
  EXPECT_THROW(textCell.WriteFormula("SUM(", Variant(1.0)), SpreadsheetError);
  EXPECT_EQ("=A1&\"!\"", textCell.Formula()) << "a refused formula changes nothing";
  // Text of 32768 characters is refused.
  EXPECT_THROW(sheet_.Range("C1").WriteValue(Variant(std::string(32768, 'x'))), SpreadsheetError);
}

TEST_F(RangeFormula, APatternIsEnteredMovedToEachCell) {
  // The pattern's text is anchored at C2, so TextAt gives it back unchanged there, without the
  // leading = that Formula shows.
  const FormulaPattern pattern("$A2*B2", 2, 3);
  EXPECT_EQ("$A2*B2", pattern.TextAt(2, 3));
  const struct {
    const char* cell;
    const char* formula;
    Variant cached;
  } cases[] = {{"C2", "=$A2*B2", 4.0}, {"C5", "=$A5*B5", Variant("x")}, {"E1", "=$A1*D1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    Range cell = sheet_.Range(c.cell);
    cell.WriteFormula(pattern, c.cached);
    EXPECT_EQ(c.formula, cell.Formula());
    EXPECT_EQ(c.cached, cell.Value());
  }
  // A pattern whose text does not parse is refused when it is constructed.
  EXPECT_THROW(FormulaPattern("1+", 1, 1), SpreadsheetError);
}

}  // namespace kendor::spreadsheet
