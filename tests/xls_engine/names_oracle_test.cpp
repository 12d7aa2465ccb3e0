// names_oracle_test.cpp -- LibreOffice, recalculating on load, computes the formulas of a
// repaired legacy workbook that use defined names to the results the source had cached.
#include <gtest/gtest.h>

#include "name_expectations.h"
#include "test_support.h"
#include "xls_builder.h"

namespace kendor::test {
namespace {

// Rate's 0.5 and the Local that each sheet sees show up in the results only through names, so a
// result that differs from its cached value means a name resolved wrongly.
TEST(OmbrelNamesOracle, LibreOfficeRecalculatesNamedFormulasToTheSourcesResults) {
  WorkbookLayout layout;
  // This workbook's SUPBOOK; EXTERNSHEET entries for Data and Other.
  layout.globals = {
      {0x01AE, Body().U16(2).U16(0x0401).Get()},
      {0x0017, Body().U16(2).U16(0).U16(0).U16(0).U16(0).U16(1).U16(1).Get()},
      NameRecord(0, "Total", 0, Area3d(0, 0, 2, 0, 0)),          // 1
      NameRecord(0, "Local", 1, Ref3d(0, 1, 0)),                 // 2
      NameRecord(0, "Local", 2, Ref3d(1, 0, 0)),                 // 3
      NameRecord(0, "Rate", 0, Body().U8(0x1F).F64(0.5).Get()),  // 4
  };
  // Calls a function on the one operand before it; with Total, B1 gives 1+2+3 = 6.
  const Bytes sum = {0x22, 1, 4, 0};
  // Adds Data!A1 and A2 to 3, a result that uses no name.
  const Bytes a1PlusA2 = {0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 0, 0xC0, 0x03};
  // Data!B2 is Local (A2, 2) times 10 = 20, Data!B3 is 6 times Rate 0.5 = 3, and Other!B1 adds its
  // own Local, Other!A1 (4), to 6, giving 10.
  layout.sheets = {
      {"Data",
       {{0x0203, NumberBody(0, 0, 1).Get()},
        {0x0203, NumberBody(1, 0, 2).Get()},
        {0x0203, NumberBody(2, 0, 3).Get()},
        {0x0006, FormulaBody(0, 1, CachedNumber(6), Join({NameToken(1), sum})).Get()},
        {0x0006,
         FormulaBody(1, 1, CachedNumber(20), Join({NameToken(2), {0x1E, 10, 0, 0x05}})).Get()},
        {0x0006,
         FormulaBody(2, 1, CachedNumber(3), Join({NameToken(1), sum, NameToken(4), {0x05}})).Get()},
        // A stale cached result: proof that LibreOffice recalculated.
        {0x0006, FormulaBody(3, 1, CachedNumber(99), a1PlusA2).Get()}}},
      {"Other",
       {{0x0203, NumberBody(0, 0, 4).Get()},
        {0x0006,
         FormulaBody(0, 1, CachedNumber(10), Join({NameToken(1), sum, NameToken(3), {0x03}}))
             .Get()}}},
  };
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  // The rest of the test reads book.xlsx, so it stops unless the repair returns 1.
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx")), 1);

  // Data!B4 must read 3, not its cached 99.
  spreadsheet::testing::ExpectRecalculatedResults(folder.File("book.xlsx"), folder.Path(),
                                                  {{"Data!B1", "6"},
                                                   {"Data!B2", "20"},
                                                   {"Data!B3", "3"},
                                                   {"Data!B4", "3"},
                                                   {"Other!B1", "10"}});
}

}  // namespace
}  // namespace kendor::test
