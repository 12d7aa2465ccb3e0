// default_options.h -- the options record kendor-cli passes when the user sets nothing: blank
// cells off, array and shared formulas on, refused formulas kept as text, English texts.
#pragma once

#include "kendor/engine_abi.h"

namespace kendor::test {

inline TOptionsStruct CliDefaultOptions() {
  TOptionsStruct options{};
  options.reserved = -1;
  options.wLangID = 1033;
  options.bBlankCell = 0;
  options.bArrayFormula = -1;
  options.bSharedFormula = -1;
  options.bSetInvalidFormulaAsStr = -1;
  return options;
}

}  // namespace kendor::test
