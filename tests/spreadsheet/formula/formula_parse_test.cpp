// formula_parse_test.cpp -- what the formula parser accepts, how it reads it, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "formula.h"
#include "formula_test_support.h"

namespace kendor::formula {
namespace {

using testing::CanonicalOrError;
using testing::ExpectStableText;
using testing::TreeOrError;

// In kAccepted the second field is the canonical text FormulaText must write. In kPrecedence it is
// the tree FormulaTree prints.
struct TextCase {
  const char* text;
  const char* canonical;
};

// Accepted formulas and their canonical text. Every canonical text must read back as the same
// tree (checked for each case).
const TextCase kAccepted[] = {
    // numbers
    {"1", "1"},
    {"1.50", "1.5"},
    {"1e5", "100000"},
    {"1.5E+20", "1.5E+20"},
    {"2.5e-7", "2.5E-7"},
    {".5", "0.5"},
    {"5.", "5"},
    {"0.0001", "0.0001"},
    {"123456789012345678", "1.2345678901234568E+17"},
    {"1.23457E+06", "1234570"},
    // strings, booleans, errors
    {"\"a\"\"b\"", "\"a\"\"b\""},
    {"\"\"", "\"\""},
    {"\"x;y,z}\"", "\"x;y,z}\""},
    {"true", "TRUE"},
    {"False", "FALSE"},
    {"#n/a", "#N/A"},
    {"#NULL!", "#NULL!"},
    {"#div/0!", "#DIV/0!"},
    {"#VALUE!", "#VALUE!"},
    {"#REF!", "#REF!"},
    {"#name?", "#NAME?"},
    {"#NUM!", "#NUM!"},
    // cells, areas, columns, rows
    {"a1", "A1"},
    {"$a$1", "$A$1"},
    {"A$1", "A$1"},
    {"$A1", "$A1"},
    {"A01", "A1"},
    {"XFD1048576", "XFD1048576"},
    {"TAX2019", "TAX2019"},
    {"b2:a1", "A1:B2"},
    {"$C3:A$1", "A$1:$C3"},
    {"A1 : B2", "A1:B2"},
    {"a:c", "A:C"},
    {"$A:$C", "$A:$C"},
    {"C:A", "A:C"},
    // white space around the ':' of a column range is dropped as around any operator
    {"M :\tC", "C:M"},
    {"$M: $C", "$C:$M"},
    {"BO:LF:M:\tC&1", "BO:LF:C:M&1"},
    {"1:3", "1:3"},
    {"$3:1", "1:$3"},
    {"A1:XFD1048576", "A1:XFD1048576"},
    // sheets, books
    {"Sheet1!A1", "Sheet1!A1"},
    {"sheet1!a1:b2", "sheet1!A1:B2"},
    {"Sheet1!A1:Sheet1!B2", "Sheet1!A1:B2"},
    {"'My Sheet'!A1", "'My Sheet'!A1"},
    {"'it''s'!A1", "'it''s'!A1"},
    {"'Sheet1'!A1", "Sheet1!A1"},
    {"'A1'!B2", "'A1'!B2"},
    {"'R1C1'!B2", "'R1C1'!B2"},
    {"'2019'!A1", "'2019'!A1"},
    {"Sheet1!C:C", "Sheet1!C:C"},
    {"Sheet1!2:2", "Sheet1!2:2"},
    {"Sheet1:Sheet3!A1", "Sheet1:Sheet3!A1"},
    {"Sheet1 :\tSheet3!A1", "Sheet1:Sheet3!A1"},
    {"'Jan 1:Jan 3'!B2:C3", "'Jan 1:Jan 3'!B2:C3"},
    {"[1]Sheet1!A1", "[1]Sheet1!A1"},
    {"'[1]My Sheet'!A1", "'[1]My Sheet'!A1"},
    {"[1]!Total", "[1]!Total"},
    {"'[1]'!Total", "[1]!Total"},
    {"Sheet1!#ref!", "#REF!"},
    {"SUM(Sheet1:Sheet3!#REF!)", "SUM(#REF!)"},
    {"R\xC3\xA9sum\xC3\xA9!A1", "R\xC3\xA9sum\xC3\xA9!A1"},
    // names
    {"MyName", "MyName"},
    {"Sheet1!MyName", "Sheet1!MyName"},
    {"ABCD1", "ABCD1"},
    {"A1_total", "A1_total"},
    {"_xlpm.x", "_xlpm.x"},
    {"\\name", "\\name"},
    {"\xE5\x90\x8D\xE5\x89\x8D", "\xE5\x90\x8D\xE5\x89\x8D"},
    // calls
    {"sum(a1,b1)", "SUM(A1,B1)"},
    {"_xlfn.stdev.s(A1:A3)", "_xlfn.STDEV.S(A1:A3)"},
    {"_XLFN._XLWS.sort(A1:A3)", "_xlfn._xlws.SORT(A1:A3)"},
    {"LOG10(100)", "LOG10(100)"},
    {"now()", "NOW()"},
    {"F( )", "F()"},
    {"TRUE()", "TRUE()"},
    {"SUM(1,,2)", "SUM(1,,2)"},
    {"IF(A1,)", "IF(A1,)"},
    {"IF(,)", "IF(,)"},
    {"externalflag(,A1)", "EXTERNALFLAG(,A1)"},
    {"A1:INDEX(B:B,3)", "A1:INDEX(B:B,3)"},
    // array constants
    {"{1,2;3,4}", "{1,2;3,4}"},
    {"{-1,\"a\";true,#n/a}", "{-1,\"a\";TRUE,#N/A}"},
    {"{ 1 , 2 }", "{1,2}"},
    {"{-0}", "{0}"},
    {"{1E+300}", "{1E+300}"},
    // operators and whitespace
    {"A1 B1", "A1 B1"},
    {"A1 \r\n\tB1", "A1 B1"},
    {"  A1 +  B1 ", "A1+B1"},
    {"SUM( A1 ,\nB1 )", "SUM(A1,B1)"},
    {"SUM((A1,B1:C2))", "SUM((A1,B1:C2))"},
    {"(A1) (B1)", "(A1) (B1)"},
    {"-A1", "-A1"},
    {"+A1", "+A1"},
    {"--A1", "--A1"},
    {"1- -2", "1--2"},
    {"A1%", "A1%"},
    {"A1<>B1", "A1<>B1"},
    {"A1<=B1", "A1<=B1"},
    {"A1>=B1", "A1>=B1"},
    {"1&\"x\"", "1&\"x\""},
    {"(1+2)*3", "(1+2)*3"},
};

// CanonicalOrError returns "refused: " plus the message when parsing fails, so a wrongly refused
// case shows its reason in the failure. ExpectStableText then re-parses the canonical text and
// requires the same tree and the same text back. The ok() guard keeps it from dereferencing a
// missing formula.
TEST(FormulaParseTest, AcceptedFormulasHaveTheirCanonicalText) {
  for (const TextCase& c : kAccepted) {
    // All cases run inside one test, so the trace puts the input that failed into each message.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CanonicalOrError(c.text), c.canonical);
    ParseResult result = ParseFormula(c.text);
    if (result.ok()) ExpectStableText(*result.formula);
  }
}

// Pairs an input with the ParseErrorKind it must be refused with.
struct RefusedCase {
  const char* text;
  ParseErrorKind kind;
};

// ParseFormula takes text without a leading "=", so "=A1" is a syntax error, unlike in Names::Add
// and Range::SetFormula. kOutsideSheet covers columns past XFD, rows past 1048576, and row or
// column 0. kValueOutOfRange covers numbers too large ("1e400") or too small ("1e-400") to hold. A
// macro function with no place given is refused as kMacroFunction.
const RefusedCase kRefused[] = {
    {"", ParseErrorKind::kSyntax},
    {"   ", ParseErrorKind::kSyntax},
    {"=A1", ParseErrorKind::kSyntax},
    {"1+", ParseErrorKind::kSyntax},
    {"(1", ParseErrorKind::kSyntax},
    {"1)", ParseErrorKind::kSyntax},
    {"SUM(1", ParseErrorKind::kSyntax},
    {"SUM(1,2", ParseErrorKind::kSyntax},
    {"SUM(1 2)", ParseErrorKind::kSyntax},
    {"A1 +* B1", ParseErrorKind::kSyntax},
    {"*1", ParseErrorKind::kSyntax},
    {"A1,B1", ParseErrorKind::kSyntax},
    {"1 2", ParseErrorKind::kSyntax},
    {"1:A1", ParseErrorKind::kSyntax},
    {"\"abc", ParseErrorKind::kSyntax},
    {"'Sheet1!A1", ParseErrorKind::kSyntax},
    {"'Sheet1'A1", ParseErrorKind::kSyntax},
    {"Sheet1!", ParseErrorKind::kSyntax},
    {"Sheet1!SUM(A1)", ParseErrorKind::kSyntax},
    {"Sheet1:Sheet2!MyName", ParseErrorKind::kSyntax},
    // as it reads without the white space around its ':'
    {"Total:\tSheet2!MyName", ParseErrorKind::kSyntax},
    // as it reads without the quotes it does not need
    {"TT:'UUE'!CTO", ParseErrorKind::kSyntax},
    {"Total:'Sheet2'!B2", ParseErrorKind::kSyntax},
    {"DT:'CT:Sheet6'!$C$1", ParseErrorKind::kSyntax},
    {"Sheet1!#N/A", ParseErrorKind::kSyntax},
    {"'a*b'!A1", ParseErrorKind::kSyntax},
    {"'x'''!A1", ParseErrorKind::kSyntax},
    {"''!A1", ParseErrorKind::kSyntax},
    {"'0123456789012345678901234567890123'!A1", ParseErrorKind::kSyntax},
    // unquoted too, with or without a workbook that makes its canonical text quoted
    {"Abcdefghijabcdefghijabcdefghijab!A1", ParseErrorKind::kSyntax},
    {"[a[]Abcdefghijabcdefghijabcdefghijab!p", ParseErrorKind::kSyntax},
    {"Sheet1:Abcdefghijabcdefghijabcdefghijab!A1", ParseErrorKind::kSyntax},
    {"[1!A1", ParseErrorKind::kSyntax},
    {"[]Sheet1!A1", ParseErrorKind::kSyntax},
    {"[1]A1", ParseErrorKind::kSyntax},
    {"[1]!A1", ParseErrorKind::kSyntax},
    {"#FOO!", ParseErrorKind::kSyntax},
    {"#GETTING_DATA", ParseErrorKind::kSyntax},
    {"#SPILL!", ParseErrorKind::kSyntax},
    {"1.2.3", ParseErrorKind::kSyntax},
    {"1e", ParseErrorKind::kSyntax},
    {"1e+", ParseErrorKind::kSyntax},
    {"1A", ParseErrorKind::kSyntax},
    {"$A", ParseErrorKind::kSyntax},
    {"A$", ParseErrorKind::kSyntax},
    {"$1", ParseErrorKind::kSyntax},
    {"$A$1(2)", ParseErrorKind::kSyntax},
    {"A1;B1", ParseErrorKind::kSyntax},
    {"A1 {1}", ParseErrorKind::kSyntax},
    {"{1,2;3}", ParseErrorKind::kSyntax},
    {"{A1}", ParseErrorKind::kSyntax},
    {"{}", ParseErrorKind::kSyntax},
    {"{1,}", ParseErrorKind::kSyntax},
    {"{-\"a\"}", ParseErrorKind::kSyntax},
    {"{{1}}", ParseErrorKind::kSyntax},
    {"{1+2}", ParseErrorKind::kSyntax},
    {"A1 ~ B1", ParseErrorKind::kSyntax},
    {"Table1[Col]", ParseErrorKind::kSyntax},
    {"A1 < = B1", ParseErrorKind::kSyntax},
    {"A1048577", ParseErrorKind::kOutsideSheet},
    {"A99999999999999999999", ParseErrorKind::kOutsideSheet},
    {"XFE1", ParseErrorKind::kOutsideSheet},
    {"A0", ParseErrorKind::kOutsideSheet},
    {"XFE:XFE", ParseErrorKind::kOutsideSheet},
    {"A:XFE", ParseErrorKind::kOutsideSheet},
    {"1:1048577", ParseErrorKind::kOutsideSheet},
    {"0:1", ParseErrorKind::kOutsideSheet},
    {"Sheet1!ZZZ1", ParseErrorKind::kOutsideSheet},
    {"SUM(A1:XFD1048577)", ParseErrorKind::kOutsideSheet},
    {"1e400", ParseErrorKind::kValueOutOfRange},
    {"1e-400", ParseErrorKind::kValueOutOfRange},
    {"\xFF", ParseErrorKind::kInvalidText},
    {"\"\xC3\"", ParseErrorKind::kInvalidText},
    {"\"\xC0\xAF\"", ParseErrorKind::kInvalidText},
    {"\"\xED\xA0\x80\"", ParseErrorKind::kInvalidText},
    {"A1&\"\x01\"", ParseErrorKind::kInvalidText},
    {"SUM()", ParseErrorKind::kTooFewArguments},
    {"FLOOR(1.2,1,2)", ParseErrorKind::kTooManyArguments},
    {"GET.CELL(1)", ParseErrorKind::kMacroFunction},
};

TEST(FormulaParseTest, RefusedFormulasSayWhy) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.text);
    ParseResult result = ParseFormula(c.text);
    // The streamed FormulaText is evaluated only when the assertion fails, which happens only when
    // the result is ok, so the dereference always has a formula.
    ASSERT_FALSE(result.ok()) << "accepted as " << FormulaText(*result.formula);
    EXPECT_EQ(result.error.kind, c.kind) << result.error.message;
    EXPECT_FALSE(result.error.message.empty());
    // The offset may equal the text's size, which marks the end of input. For example, "1+"
    // reports 2, where its missing operand would start.
    EXPECT_LE(result.error.offset, std::string_view(c.text).size());
  }
}

// Offsets count bytes into the input: "SUM(1,2 3)" gives 8, at the "3" that lacks a separator.
// "A1+XFE1" gives 3, at the start of the out-of-sheet reference. "1+\"abc" gives 2, at the quote
// that opens the unclosed string. "A1)" gives 2, at the stray parenthesis. For bad calls, the
// offset points at the call's name, not at the argument that breaks the count.
TEST(FormulaParseTest, ErrorOffsetPointsAtTheProblem) {
  const struct {
    const char* text;
    std::size_t offset;
  } cases[] = {{"1+", 2},  {"SUM(1,2 3)", 8},     {"A1+XFE1", 3},      {"1+\"abc", 2},
               {"A1)", 2}, {"1+FLOOR(1,2,3)", 2}, {"1+GET.CELL(1)", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParseResult result = ParseFormula(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.offset, c.offset) << result.error.message;
  }
}

// How operators group, shown as the tree (operator operand ...).
const TextCase kPrecedence[] = {
    {"1+2*3", "(+ 1 (* 2 3))"},
    {"1*2+3", "(+ (* 1 2) 3)"},
    {"1-2-3", "(- (- 1 2) 3)"},
    {"8/4/2", "(/ (/ 8 4) 2)"},
    {"2^3^2", "(^ (^ 2 3) 2)"},
    {"-2^2", "(^ (neg 2) 2)"},
    {"2^-2", "(^ 2 (neg 2))"},
    {"-A1%", "(% (neg A1))"},
    {"2^50%", "(^ 2 (% 50))"},
    {"2*3%", "(* 2 (% 3))"},
    {"1&2+3", "(& 1 (+ 2 3))"},
    {"1+2&3", "(& (+ 1 2) 3)"},
    {"1=2&3", "(= 1 (& 2 3))"},
    {"1<2=TRUE", "(= (< 1 2) TRUE)"},
    {"A1:B2 B1:C3", "(isect A1:B2 B1:C3)"},
    {"A1 B1:C3", "(isect A1 B1:C3)"},
    {"A1:B2:C3", "(: A1:B2 C3)"},
    {"A1:Sheet2!B2", "(: A1 Sheet2!B2)"},
    {"-A1:B2", "(neg A1:B2)"},
    {"-A1 B1", "(neg (isect A1 B1))"},
    {"(A1,B1 C1)", "(() (union A1 (isect B1 C1)))"},
    {"(A1,B1,C1)", "(() (union (union A1 B1) C1))"},
    {"SUM(A1:B2 B2:C3,D4)", "(SUM (isect A1:B2 B2:C3) D4)"},
    {"SUM((A1,B1),C1)", "(SUM (() (union A1 B1)) C1)"},
    {"1+(2*3)", "(+ 1 (() (* 2 3)))"},
    {"NOW()", "(NOW)"},
    {"IF(A1,)", "(IF A1 missing)"},
    {"{1,2;3,4}", "(array/2 1 2 3 4)"},
    {"A1+B1 C1*2", "(+ A1 (* (isect B1 C1) 2))"},
    {"\"a\"&-1%", "(& \"a\" (% (neg 1)))"},
};

// Operators are left-associative, "^" included: "2^3^2" is (2^3)^2. Negation binds tighter than
// "^" ("-2^2" is (-2)^2), and "%" binds tighter than "^" but looser than negation. "&" ranks below
// "+" and above "=". Among references, ":" binds tightest, then the space (intersection), then ","
// (union), which needs parentheses around it. Parentheses stay as a "()" node, so the canonical
// text keeps them.
TEST(FormulaParseTest, OperatorsGroupByTheApplicationsPrecedence) {
  for (const TextCase& c : kPrecedence) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TreeOrError(c.text), c.canonical);
  }
}

// The copy, the moved-to formula and a copy-assigned one must each still write the full text after
// the source is moved from and reset.
TEST(FormulaParseTest, FormulaCopiesAreIndependent) {
  ParseResult result = ParseFormula("SUM(A1:B2,\"x\")");
  ASSERT_TRUE(result.ok());
  Formula copy = *result.formula;
  Formula moved = std::move(*result.formula);
  result.formula.reset();
  EXPECT_EQ(FormulaText(copy), "SUM(A1:B2,\"x\")");
  EXPECT_EQ(FormulaText(moved), "SUM(A1:B2,\"x\")");
  copy = moved;
  EXPECT_EQ(FormulaText(copy), FormulaText(moved));
}

}  // namespace
}  // namespace kendor::formula
