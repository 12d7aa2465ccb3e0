// function_call_test.cpp -- calls of built-in functions entered into a cell the way the engines
// enter them (Range::SetFormula): argument counts, the stored prefix of later functions, and
// macro-sheet functions, which a worksheet cell refuses.
#include <gtest/gtest.h>

#include <string>

#include "formula.h"
#include "kendor/spreadsheet/application.h"

namespace kendor::spreadsheet {
namespace {

// What a refused formula is stored as: nothing, the cell keeps what it had.
constexpr const char* kRefused = "";

struct CallCase {
  std::string text;
  std::string stored;
};

std::string Arguments(int count) {
  std::string text = "1";
  for (int i = 1; i < count; ++i) text += ",1";
  return text;
}

const CallCase kCalls[] = {
    // Argument counts: the fewest and the most a function takes pass, outside them the
    // application refuses the formula.
    {"=FLOOR(1.2,1)", "=FLOOR(1.2,1)"},
    {"=FLOOR(1.2,1,2)", kRefused},
    {"=floor(1.2)", kRefused},
    {"=SUM(A1)", "=SUM(A1)"},
    {"=SUM()", kRefused},
    {"=SUM( )", kRefused},
    {"=SUM(,)", "=SUM(,)"},  // omitted arguments count
    {"=SUM(" + Arguments(255) + ")", "=SUM(" + Arguments(255) + ")"},
    {"=IF(1,2,3)", "=IF(1,2,3)"},
    {"=IF(1,2,3,4)", kRefused},
    {"=IF(1)", kRefused},
    {"=NOW()", "=NOW()"},
    {"=NOW(1)", kRefused},
    {"=PI(2)", kRefused},
    {"=ROW()", "=ROW()"},
    {"=VLOOKUP(1,A1:B2,2,FALSE)", "=VLOOKUP(1,A1:B2,2,FALSE)"},
    {"=VLOOKUP(1,A1:B2)", kRefused},
    {"=SUM(A1,IF(1,2,3,4))", kRefused},  // a nested call is held to its count too
    {"=IFERROR(A1)", kRefused},
    {"=SUMIFS(A1:A3,B1:B3)", kRefused},
    {"=EDATE(A1,1,2)", kRefused},
    {"=XLOOKUP(1,A1:A3)", kRefused},
    {"=CONCAT()", kRefused},
    {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"East\")",
     "=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"East\")"},
    {"=MYFUNCTION()", "=MYFUNCTION()"},  // unknown functions are not counted
    // Functions added after 2007 are stored with _xlfn., with or without it in the text; the
    // functions of 2007 and before without it.
    {"=CONCAT(A1,\"x\")", "=_xlfn.CONCAT(A1,\"x\")"},
    {"=_xlfn.concat(a1)", "=_xlfn.CONCAT(A1)"},
    {"=IFS(A1>0,1)", "=_xlfn.IFS(A1>0,1)"},
    {"=XLOOKUP(1,A1:A3,B1:B3)", "=_xlfn.XLOOKUP(1,A1:A3,B1:B3)"},
    {"=stdev.s(A1:A3)", "=_xlfn.STDEV.S(A1:A3)"},
    {"=AGGREGATE(9,4,A1:A3)", "=_xlfn.AGGREGATE(9,4,A1:A3)"},
    {"=IFNA(A1,0)", "=_xlfn.IFNA(A1,0)"},
    {"=SORT(A1:A3)", "=_xlfn._xlws.SORT(A1:A3)"},
    {"=_xlfn.SORT(A1:A3)", "=_xlfn._xlws.SORT(A1:A3)"},
    {"=SUM(1,CONCAT(A1))", "=SUM(1,_xlfn.CONCAT(A1))"},
    {"=_xlfn.SUMIFS(A1:A3,B1:B3,1)", "=SUMIFS(A1:A3,B1:B3,1)"},
    {"=_xlfn.IFERROR(A1,0)", "=IFERROR(A1,0)"},
    {"=averageifs(A1:A3,B1:B3,1)", "=AVERAGEIFS(A1:A3,B1:B3,1)"},
    {"=EDATE(A1,1)", "=EDATE(A1,1)"},
    {"=NETWORKDAYS.INTL(A1,B1)", "=NETWORKDAYS.INTL(A1,B1)"},
    // Names the application does not know keep their text and their lower-case markers.
    {"=_xludf.MyFunc(1)", "=_xludf.MYFUNC(1)"},
    {"=_XLUDF.SUM(1)", "=_xludf.SUM(1)"},
    {"=_xlfn.NEWFUNCTION(1)", "=_xlfn.NEWFUNCTION(1)"},
    {"=_xll.AddInFunction(1)", "=_xll.ADDINFUNCTION(1)"},
    // Macro-sheet functions stand only in defined names and on macro sheets; CALL and
    // REGISTER.ID work in a worksheet cell.
    {"=GET.CELL(63,A1)", kRefused},
    {"=get.cell(63)", kRefused},
    {"=EVALUATE(\"1+1\")", kRefused},
    {"=GOTO(A1)", kRefused},
    {"=SET.NAME(\"x\",1)", kRefused},
    {"=FOPEN(\"a.txt\")", kRefused},
    {"=SERIES(,A1:A3,B1:B3,1)", kRefused},
    {"=1+DOCUMENTS()", kRefused},
    {"=CALL(\"user32\",\"MessageBeep\",\"JJ\",0)", "=CALL(\"user32\",\"MessageBeep\",\"JJ\",0)"},
    {"=REGISTER.ID(\"user32\",\"MessageBeep\",\"JJ\")",
     "=REGISTER.ID(\"user32\",\"MessageBeep\",\"JJ\")"},
    {"=ERROR.TYPE(A1)", "=ERROR.TYPE(A1)"},
    {"=INFO(\"osversion\")", "=INFO(\"osversion\")"},
};

TEST(FunctionCall, ACellTakesWhatTheApplicationTakes) {
  Application application;
  Range cell = application.Workbooks().Add().ActiveSheet().Cells(1, 1);
  for (const CallCase& c : kCalls) {
    SCOPED_TRACE(c.text.substr(0, 60));
    cell.SetFormula("=1");
    if (c.stored != kRefused) {
      EXPECT_NO_THROW(cell.SetFormula(c.text));
      EXPECT_EQ(cell.Formula(), c.stored);
    } else {
      EXPECT_THROW(cell.SetFormula(c.text), SpreadsheetError);
      EXPECT_EQ(cell.Formula(), "=1");
    }
  }
}

// Defined names take the macro-sheet functions; their calls are still counted.
TEST(FunctionCall, ADefinedNameTakesMacroSheetFunctions) {
  using formula::FormulaPlace;
  using formula::ParseFormula;
  const formula::ParseResult getCell =
      ParseFormula("get.cell(63,INDIRECT(\"rc\",FALSE))", FormulaPlace::kDefinedName);
  ASSERT_TRUE(getCell.ok()) << getCell.error.message;
  EXPECT_EQ(formula::FormulaText(*getCell.formula), "GET.CELL(63,INDIRECT(\"rc\",FALSE))");
  EXPECT_TRUE(ParseFormula("EVALUATE(\"1+1\")", FormulaPlace::kDefinedName).ok());
  EXPECT_EQ(ParseFormula("GET.CELL()", FormulaPlace::kDefinedName).error.kind,
            formula::ParseErrorKind::kTooFewArguments);
  EXPECT_EQ(ParseFormula("GET.CELL(63,A1)").error.kind, formula::ParseErrorKind::kMacroFunction);
}

}  // namespace
}  // namespace kendor::spreadsheet
