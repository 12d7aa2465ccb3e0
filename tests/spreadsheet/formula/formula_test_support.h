// formula_test_support.h -- helpers shared by the formula tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formula.h"

namespace kendor::formula::testing {

// Canonical text of text that must parse; the refusal message when it does not.
inline std::string CanonicalOrError(std::string_view text) {
  ParseResult result = ParseFormula(text);
  if (!result.ok()) return "refused: " + result.error.message;
  return FormulaText(*result.formula);
}

inline std::string TreeOrError(std::string_view text) {
  ParseResult result = ParseFormula(text);
  if (!result.ok()) return "refused: " + result.error.message;
  return FormulaTree(*result.formula);
}

// The canonical text of a parsed formula must read back as the same tree and the same text.
inline void ExpectStableText(const Formula& formula) {
  const std::string text = FormulaText(formula);
  ParseResult again = ParseFormula(text);
  ASSERT_TRUE(again.ok()) << "canonical text " << text << " refused: " << again.error.message;
  EXPECT_EQ(FormulaTree(*again.formula), FormulaTree(formula)) << "canonical text " << text;
  EXPECT_EQ(FormulaText(*again.formula), text);
}

}  // namespace kendor::formula::testing
