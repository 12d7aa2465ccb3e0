// formula_shift_test.cpp -- formulas copied to other cells: relative parts move, the rest stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "formula.h"

namespace kendor::formula {
namespace {

struct ShiftCase {
  const char* text;
  int32_t rows;
  int32_t columns;
  const char* shifted;
};

const ShiftCase kShifts[] = {
    // relative, absolute, mixed
    {"A1", 1, 1, "B2"},
    {"A1", 0, 0, "A1"},
    {"$A$1", 5, 5, "$A$1"},
    {"$A1", 2, 3, "$A3"},
    {"A$1", 2, 3, "D$1"},
    {"C3", -2, -2, "A1"},
    {"Z1", 0, 1, "AA1"},
    {"XFC1", 0, 1, "XFD1"},
    {"A1+$B$2*C$3", 10, 10, "K11+$B$2*M$3"},
    // areas
    {"SUM(A1:B2)", 1, 0, "SUM(A2:B3)"},
    {"SUM($A$1:B2)", 2, 2, "SUM($A$1:D4)"},
    {"A1:$B$5", 10, 0, "A$5:$B11"},  // corners reordered, each coordinate keeps its '$'
    // whole columns and rows move on their own axis only
    {"A:C", 5, 1, "B:D"},
    {"$A:C", 7, 2, "$A:E"},
    {"1:3", 2, 5, "3:5"},
    {"$1:3", 2, 5, "$1:5"},
    // off the sheet
    {"A1", -1, 0, "#REF!"},
    {"A1", 0, -1, "#REF!"},
    {"XFD1", 0, 1, "#REF!"},
    {"A1048576", 1, 0, "#REF!"},
    {"A1:B2", -1, 0, "#REF!"},
    {"SUM(A1:A1048576)", 1, 0, "SUM(#REF!)"},
    {"A:C", 0, -1, "#REF!"},
    {"1048576:1048576", 1, 0, "#REF!"},
    {"A1", std::numeric_limits<int32_t>::max(), 0, "#REF!"},
    {"B2", std::numeric_limits<int32_t>::min(), 0, "#REF!"},
    {"$A$1+A1", -1, 0, "$A$1+#REF!"},
    // sheet-qualified
    {"Sheet2!A1", 1, 1, "Sheet2!B2"},
    {"Sheet2!A1", -1, 0, "#REF!"},
    {"Sheet1:Sheet3!A1:B2", 0, -1, "#REF!"},
    {"'My Sheet'!A1:B2", 0, 1, "'My Sheet'!B1:C2"},
    {"Sheet1:Sheet3!A1", 1, 0, "Sheet1:Sheet3!A2"},
    {"[1]Sheet1!$A1", 1, 1, "[1]Sheet1!$A2"},
    // what does not move
    {"SUM(A1,Name,\"A1\",Sheet1!Name,#REF!)", 1, 1, "SUM(B2,Name,\"A1\",Sheet1!Name,#REF!)"},
    {"{1,2}*A1", 1, 0, "{1,2}*A2"},
    {"A1 B1", 1, 0, "A2 B2"},
    {"(A1,B1:C2)", 0, 1, "(B1,C1:D2)"},
};

TEST(FormulaShiftTest, RelativePartsMoveAndOffSheetReferencesBecomeRefErrors) {
  for (const ShiftCase& c : kShifts) {
    SCOPED_TRACE(std::string(c.text) + " by " + std::to_string(c.rows) + "," +
                 std::to_string(c.columns));
    ParseResult result = ParseFormula(c.text);
    ASSERT_TRUE(result.ok()) << result.error.message;
    const std::string shifted = ShiftFormula(*result.formula, c.rows, c.columns);
    EXPECT_EQ(shifted, c.shifted);
    // What a copy writes into a cell must itself be a formula the application takes.
    ParseResult again = ParseFormula(shifted);
    EXPECT_TRUE(again.ok()) << again.error.message;
  }
}

TEST(FormulaShiftTest, ShiftingThereAndBackRestoresTheFormula) {
  const char* formulas[] = {"SUM(A5:C9)*$B$2", "Sheet1!D4&E$5", "C:D", "7:9", "IF(B3>0,B3,)"};
  for (const char* text : formulas) {
    SCOPED_TRACE(text);
    ParseResult result = ParseFormula(text);
    ASSERT_TRUE(result.ok());
    ParseResult moved = ParseFormula(ShiftFormula(*result.formula, 3, 2));
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(ShiftFormula(*moved.formula, -3, -2), FormulaText(*result.formula));
  }
}

}  // namespace
}  // namespace kendor::formula
