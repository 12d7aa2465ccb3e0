// The application's formula parser, with the canonical text, shifting and the tree it gives a
// parsed formula. The input is the formula text without "="; its first byte chooses cell or
// defined-name place.
//
// Besides the sanitizers, one promise is checked: the canonical text of a formula parses again,
// to the same text. Every formula the engines write goes through it.
#include <string_view>

#include "formula.h"
#include "fuzz_support.h"

using namespace kendor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto place =
      data[0] & 1 ? formula::FormulaPlace::kDefinedName : formula::FormulaPlace::kCell;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const formula::ParseResult parsed = formula::ParseFormula(text, place);
  if (!parsed.ok()) return 0;

  const std::string canonical = formula::FormulaText(*parsed.formula);
  const formula::ParseResult again = formula::ParseFormula(canonical, place);
  if (!again.ok()) fprintf(stderr, "canonical text refused: %s\n", canonical.c_str());
  KENDOR_FUZZ_CHECK(again.ok());
  const std::string second = formula::FormulaText(*again.formula);
  if (second != canonical)
    fprintf(stderr, "canonical text changes on a second parse: %s %s -> %s %s\n", canonical.c_str(),
            formula::FormulaTree(*parsed.formula).c_str(), second.c_str(),
            formula::FormulaTree(*again.formula).c_str());
  KENDOR_FUZZ_CHECK(second == canonical);

  formula::FormulaTree(*parsed.formula);
  formula::ShiftFormula(*parsed.formula, 1, 1);
  formula::ShiftFormula(*parsed.formula, -70000, 20000);
  return 0;
}
