// defined_names_test.cpp -- ombrel carries NAME records into the output: every scope, hidden
// and built-in names, names whose formula or sheet is lost, and cell formulas that use them,
// read back with openpyxl.
#include <gtest/gtest.h>

#include <map>

#include "name_expectations.h"
#include "test_support.h"
#include "xls_builder.h"

namespace kendor::test {
namespace {

using spreadsheet::testing::ExpectNames;
using spreadsheet::testing::ExpectNumberAndFormulaCells;
using spreadsheet::testing::ExpectPartHolds;
using spreadsheet::testing::ReadName;
using spreadsheet::testing::ReadWithOpenpyxl;
using spreadsheet::testing::ReadWorkbook;

constexpr uint16_t kHidden = 0x0001;
constexpr uint16_t kBuiltIn = 0x0020;
constexpr uint8_t kPrintArea = 0x06;
constexpr uint8_t kFilterDatabase = 0x0D;

TEST(OmbrelDefinedNames, ComeThroughWithTheirScopesFlagsAndLostReferences) {
  WorkbookLayout layout;
  // This workbook's SUPBOOK; EXTERNSHEET entries for Data, Other and a deleted sheet.
  layout.globals = {
      {0x01AE, Body().U16(2).U16(0x0401).Get()},
      {0x0017, Body()
                   .U16(3)
                   .U16(0)
                   .U16(0)
                   .U16(0)
                   .U16(0)
                   .U16(1)
                   .U16(1)
                   .U16(0)
                   .U16(0xFFFE)
                   .U16(0xFFFE)
                   .Get()},
      // An array constant {1,2}: its values follow the tokens outside their count. Names after
      // it keep their numbers only when it is read whole.
      NameRecord(0, "Choices", 0, Bytes{0x60, 0, 0, 0, 0, 0, 0, 0},
                 Body().U8(1).U16(0).U8(1).F64(1).U8(1).F64(2).Get()),             // 1
      NameRecord(0, "Total", 0, Area3d(0, 0, 2, 0, 0)),                            // 2
      NameRecord(0, "Local", 1, Ref3d(0, 1, 0)),                                   // 3
      NameRecord(kHidden, "Local", 2, Ref3d(1, 0, 0)),                             // 3
      NameRecord(kBuiltIn, std::string(1, kPrintArea), 1, Area3d(0, 0, 2, 0, 1)),  // 5
      NameRecord(kBuiltIn | kHidden, std::string(1, kFilterDatabase), 2, Area3d(1, 0, 0, 0, 0)),
      NameRecord(0, "Gone", 0, Ref3d(2, 0, 0)),  // 7: a deleted sheet
      NameRecord(0, "Broken", 0, Bytes{0xFF}),   // 8: tokens that do not decode
      NameRecord(0, "Rate", 0, Body().U8(0x1F).F64(0.5).Get()),
      NameRecord(0, "A1", 0, Ref3d(0, 0, 0)),     // refused by the application
      NameRecord(0, "Stray", 9, Ref3d(0, 0, 0)),  // on a sheet the list does not have
      // Bytes after the tokens that no token uses: not a NAME record.
      NameRecord(0, "Junk", 0, Bytes{0x1E, 1, 0}, Bytes{0xAA, 0xBB}),
  };
  const Bytes sumTotal = Join({NameToken(2), {0x22, 1, 4, 0}});
  const Bytes localTimesTen = Join({NameToken(3), {0x1E, 10, 0, 0x05}});
  const Bytes gonePlusOne = Join({NameToken(7), {0x1E, 1, 0, 0x03}});
  layout.sheets = {
      {"Data",
       {{0x0203, NumberBody(0, 0, 1).Get()},
        {0x0203, NumberBody(1, 0, 2).Get()},
        {0x0203, NumberBody(2, 0, 3).Get()},
        {0x0006, FormulaBody(0, 1, CachedNumber(6), sumTotal).Get()},
        {0x0006, FormulaBody(1, 1, CachedNumber(20), localTimesTen).Get()},
        {0x0006, FormulaBody(2, 1, CachedNumber(1), gonePlusOne).Get()}}},
      {"Other", {{0x0203, NumberBody(0, 0, 4).Get()}}},
  };
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  MessageLog log;
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx"), &log), 1);
  // A refused name, and one on a sheet the output lacks, are left out with a log line.
  const auto logged = [&](const std::string& part) {
    for (const std::string& text : log.TextsOf(ENG_MSG_LOG))
      if (text.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("\"A1\""));
  EXPECT_TRUE(logged("no sheet named"));

  const ReadWorkbook read = ReadWithOpenpyxl(folder.File("book.xlsx"));
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  const std::map<std::string, ReadName> expected = {
      {"!Total", {"0", "Data!$A$1:$A$3"}},
      {"Data!Local", {"0", "Data!$A$2"}},
      {"Other!Local", {"1", "Other!$A$1"}},
      {"Data!_xlnm.Print_Area", {"-", "$A$1:$B$3"}},  // as openpyxl gives print areas
      {"!Gone", {"0", "#REF!"}},
      {"!Broken", {"0", "#REF!"}},
      {"!Rate", {"0", "0.5"}},
      {"!Choices", {"0", "{1,2}"}},
  };
  ExpectNames(read, expected);
  ExpectPartHolds(folder.File("book.xlsx"), "xl/workbook.xml",
                  R"(<definedName name="_xlnm._FilterDatabase" localSheetId="1" )"
                  R"(hidden="1">Other!$A$1:$A$1</definedName>)");

  const std::map<std::string, std::pair<std::string, std::string>> cells = {
      {"Data!A1", {"1", "1"}},
      {"Data!A2", {"2", "2"}},
      {"Data!A3", {"3", "3"}},
      {"Data!B1", {"'=SUM(Total)'", "6"}},
      {"Data!B2", {"'=Local*10'", "20"}},
      {"Data!B3", {"'=Gone+1'", "1"}},
      {"Other!A1", {"4", "4"}},
  };
  ExpectNumberAndFormulaCells(read, cells);
}

// References into another workbook keep it: the output links that workbook ([1]) with its
// sheet names, so formulas and names point at what they meant and no [n] lacks its link.
TEST(OmbrelExternalLinks, FormulasAndNamesKeepTheOtherWorkbook) {
  WorkbookLayout layout;
  // SUPBOOKs: this workbook, then C:\Data\prices.xls (encoded path) with its sheet "Prices";
  // EXTERNSHEET entries for Data and for Prices over there.
  layout.globals = {
      {0x01AE, Body().U16(1).U16(0x0401).Get()},
      {0x01AE, Body()
                   .U16(1)
                   .Biff8String(std::string("\x01\x01"
                                            "C\x03"
                                            "Data\x03"
                                            "prices.xls"),
                                2)
                   .Biff8String("Prices", 2)
                   .Get()},
      {0x0017, Body().U16(2).U16(0).U16(0).U16(0).U16(1).U16(0).U16(0).Get()},
      NameRecord(0, "Price", 0, Ref3d(1, 0, 1)),
  };
  const Bytes linkedTimesTwo = Join({Ref3d(1, 0, 1), {0x1E, 2, 0, 0x05}});
  layout.sheets = {
      {"Data",
       {{0x0006, FormulaBody(0, 0, CachedNumber(84), linkedTimesTwo).Get()},
        {0x0006, FormulaBody(1, 0, CachedNumber(42), NameToken(1)).Get()}}},
  };
  ScratchFolder folder;
  WriteFile(folder.File("book.xls"), BuildXls(layout));
  ASSERT_EQ(RunRepair(folder.File("book.xls"), folder.File("book.xlsx")), 1);

  ExpectPartHolds(folder.File("book.xlsx"), "xl/workbook.xml",
                  R"(<externalReferences><externalReference r:id=)");
  ExpectPartHolds(folder.File("book.xlsx"), "xl/externalLinks/externalLink1.xml",
                  R"(<sheetNames><sheetName val="Prices"/></sheetNames>)");
  ExpectPartHolds(folder.File("book.xlsx"), "xl/externalLinks/_rels/externalLink1.xml.rels",
                  R"(Target="file:///C:\Data\prices.xls" TargetMode="External")");
  const ReadWorkbook read = ReadWithOpenpyxl(folder.File("book.xlsx"));
  ASSERT_TRUE(read.errors.empty()) << read.errors;
  ExpectNumberAndFormulaCells(
      read, {{"Data!A1", {"'=[1]Prices!$B$1*2'", "84"}}, {"Data!A2", {"'=Price'", "42"}}});
  ExpectNames(read, {{"!Price", {"0", "[1]Prices!$B$1"}}});
}

}  // namespace
}  // namespace kendor::test
