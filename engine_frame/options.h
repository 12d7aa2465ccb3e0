// options.h -- the engine-side copy of the host's options record.
#pragma once

#include <cstdint>

#include "kendor/engine_abi.h"

namespace kendor {

class COptions {
 public:
  COptions(int32_t blankCell, int32_t arrayFormula, int32_t sharedFormula,
           int32_t setInvalidFormulaAsStr)
      : blankCell_(blankCell),
        arrayFormula_(arrayFormula),
        sharedFormula_(sharedFormula),
        setInvalidFormulaAsStr_(setInvalidFormulaAsStr) {}
  virtual ~COptions() = default;

  // Takes the four Booleans of the record; a null record keeps what is there.
  void LoadFrom(const TOptionsStruct* options);

  bool BlankCell() const { return blankCell_ != 0; }
  bool ArrayFormula() const { return arrayFormula_ != 0; }
  bool SharedFormula() const { return sharedFormula_ != 0; }
  bool SetInvalidFormulaAsStr() const { return setInvalidFormulaAsStr_ != 0; }

 private:
  int32_t blankCell_;
  int32_t arrayFormula_;
  int32_t sharedFormula_;
  int32_t setInvalidFormulaAsStr_;
};

}  // namespace kendor
