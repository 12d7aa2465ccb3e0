// options.cpp -- copying the host's options record.
#include "options.h"

namespace kendor {

void COptions::LoadFrom(const TOptionsStruct* options) {
  if (options == nullptr) return;
  blankCell_ = options->bBlankCell;
  arrayFormula_ = options->bArrayFormula;
  sharedFormula_ = options->bSharedFormula;
  setInvalidFormulaAsStr_ = options->bSetInvalidFormulaAsStr;
}

}  // namespace kendor
