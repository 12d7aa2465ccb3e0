// formula_robustness_test.cpp -- hostile and broken input: bounded depth and length, limits at
// their edges, and every prefix of valid formulas parsed without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula.h"
#include "formula_test_support.h"

namespace kendor::formula {
namespace {

using testing::CanonicalOrError;
using testing::ExpectStableText;

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string Nested(std::string_view open, std::string_view close, int depth) {
  return Repeat(open, static_cast<std::size_t>(depth)) + "1" +
         Repeat(close, static_cast<std::size_t>(depth));
}

ParseErrorKind RefusalKind(const std::string& text) {
  ParseResult result = ParseFormula(text);
  EXPECT_FALSE(result.ok());
  return result.ok() ? ParseErrorKind::kSyntax : result.error.kind;
}

TEST(FormulaRobustnessTest, NestingIsBoundedForEveryKindOfNesting) {
  const struct {
    const char* open;
    const char* close;
  } kinds[] = {{"(", ")"}, {"ABS(", ")"}, {"-", ""}, {"+", ""}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.open);
    EXPECT_TRUE(ParseFormula(Nested(kind.open, kind.close, kMaxNestingDepth)).ok());
    EXPECT_EQ(RefusalKind(Nested(kind.open, kind.close, kMaxNestingDepth + 1)),
              ParseErrorKind::kTooDeep);
    // A bomb as deep as the length limit allows.
    const std::size_t levelLength =
        std::string_view(kind.open).size() + std::string_view(kind.close).size();
    const int deep = static_cast<int>((kMaxFormulaLength - 1) / levelLength);
    EXPECT_EQ(RefusalKind(Nested(kind.open, kind.close, deep)), ParseErrorKind::kTooDeep);
  }
  // An array constant inside the deepest allowed calls is one level too many.
  EXPECT_EQ(RefusalKind(Repeat("F(", kMaxNestingDepth) + "{1}" + Repeat(")", kMaxNestingDepth)),
            ParseErrorKind::kTooDeep);
}

TEST(FormulaRobustnessTest, LengthIsBoundedInUtf16Units) {
  const std::string longest = "\"" + std::string(200, 'x') + "\"&" + Repeat("1+", 3994) + "1";
  ASSERT_EQ(longest.size(), kMaxFormulaLength);
  EXPECT_TRUE(ParseFormula(longest).ok());
  EXPECT_EQ(RefusalKind(longest + "1"), ParseErrorKind::kTooLong);
  EXPECT_EQ(ParseFormula(longest + "1").error.offset, kMaxFormulaLength);
  EXPECT_EQ(RefusalKind(Repeat("1+", 1 << 20) + "1"), ParseErrorKind::kTooLong);
  // Three bytes of UTF-8, one unit of UTF-16: 12,000 bytes that are 6,000 units fit.
  const std::string wide = Repeat("\xE5\x90\x8D&", 3000) + "N";
  EXPECT_TRUE(ParseFormula(wide).ok());

  // The limit holds for the text a workbook stores: a workbook name holding "[" is written with
  // quotes, so 7,999 characters typed become 9,599 written, which could not be read back.
  const std::string quotedWhenWritten = Repeat("[a*[B]S!N+", 799) + "[a*[B]S!N";
  ASSERT_EQ(CanonicalOrError("[a*[B]S!N"), "'[a*[B]S'!N");
  EXPECT_EQ(RefusalKind(quotedWhenWritten), ParseErrorKind::kTooLong);
  // Growth under the limit is kept: 1e14 is written with all its digits.
  const std::string spelledOut = Repeat("1e14+", 500) + "1";
  EXPECT_EQ(CanonicalOrError(spelledOut).size(), std::size_t{500 * 16 + 1});
}

TEST(FormulaRobustnessTest, LongOperatorChainsWriteBackWithoutRecursion) {
  const struct {
    const char* piece;
    const char* last;
  } chains[] = {{"1+", "1"}, {"A1 ", "A1"}, {"2^", "2"}, {"A1:", "A1"}, {"1&", "1"}};
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.piece);
    const std::size_t count = (kMaxFormulaLength - 2) / std::string_view(chain.piece).size();
    const std::string text = Repeat(chain.piece, count) + chain.last;
    ParseResult result = ParseFormula(text);
    ASSERT_TRUE(result.ok()) << result.error.message;
    EXPECT_EQ(FormulaText(*result.formula), text);
    EXPECT_FALSE(FormulaTree(*result.formula).empty());
  }
}

TEST(FormulaRobustnessTest, ArgumentAndStringLimitsHoldAtTheirEdges) {
  const std::string args255 = "SUM(" + Repeat("1,", 254) + "1)";
  EXPECT_TRUE(ParseFormula(args255).ok());
  EXPECT_EQ(RefusalKind("SUM(" + Repeat("1,", 255) + "1)"), ParseErrorKind::kTooManyArguments);
  EXPECT_EQ(RefusalKind("SUM(" + Repeat(",", 255) + ")"), ParseErrorKind::kTooManyArguments);

  EXPECT_TRUE(ParseFormula("\"" + std::string(255, 'x') + "\"").ok());
  EXPECT_EQ(RefusalKind("\"" + std::string(256, 'x') + "\""), ParseErrorKind::kValueOutOfRange);
  // A doubled quote is one character of the string.
  EXPECT_TRUE(ParseFormula("\"" + Repeat("\"\"", 255) + "\"").ok());
  // A character outside the BMP takes two UTF-16 units.
  EXPECT_EQ(RefusalKind("\"" + Repeat("\xF0\x9F\x98\x80", 128) + "\""),
            ParseErrorKind::kValueOutOfRange);

  EXPECT_TRUE(ParseFormula(std::string(255, 'N')).ok());
  EXPECT_EQ(RefusalKind(std::string(256, 'N')), ParseErrorKind::kValueOutOfRange);
  EXPECT_EQ(RefusalKind("'" + std::string(32, 'S') + "'!A1"), ParseErrorKind::kSyntax);
  EXPECT_TRUE(ParseFormula("'" + std::string(31, 'S') + "'!A1").ok());
}

// Formulas that exercise every part of the lexer and parser; their prefixes and one-character
// deletions are parsed below. Whatever the parser accepts must write back stably.
const char* const kSeeds[] = {
    "SUM('My Sheet'!$A$1:B2,[1]Sheet1!C:C,Sheet1:Sheet3!1:2)*-3.5E-2%",
    "IF(AND(A1>=1,A1<>\"x\"\"y\"),_xlfn.STDEV.S((A1:A9,B1 B9)),{1,-2;\"a\",#N/A})",
    "'it''s'!Name&Sheet1!#REF!&#DIV/0!&TRUE&F(,)",
    "  (A1 : B2)  C3 ^ 2 / 1e5 - .5 <= $XFD$1048576",
    "R\xC3\xA9sum\xC3\xA9!A1+\xE5\x90\x8D+LOG10(100)",
};

TEST(FormulaRobustnessTest, EveryPrefixAndDeletionParsesSafely) {
  for (const char* seed : kSeeds) {
    const std::string text = seed;
    ParseResult whole = ParseFormula(text);
    ASSERT_TRUE(whole.ok()) << seed << ": " << whole.error.message;
    std::vector<std::string> variants;
    for (std::size_t length = 0; length < text.size(); ++length) {
      variants.push_back(text.substr(0, length));
      variants.push_back(text.substr(0, length) + text.substr(length + 1));
    }
    for (const std::string& variant : variants) {
      SCOPED_TRACE(variant);
      ParseResult result = ParseFormula(variant);
      if (result.ok()) {
        ExpectStableText(*result.formula);
        ShiftFormula(*result.formula, -1, 1);
      } else {
        EXPECT_LE(result.error.offset, variant.size());
        EXPECT_FALSE(result.error.message.empty());
      }
    }
  }
}

}  // namespace
}  // namespace kendor::formula
