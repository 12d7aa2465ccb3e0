// The fields of an options record as plain values: the record is packed, so its fields cannot
// be bound to references (as test assertions do) without misaligned access.
#pragma once

#include <array>
#include <cstdint>

#include "kendor/engine_abi.h"

namespace kendor::testing {

// reserved, wLangID, bBlankCell, bArrayFormula, bSharedFormula, bSetInvalidFormulaAsStr
inline std::array<int32_t, 6> OptionsFields(const TOptionsStruct& o) {
  return {o.reserved, o.wLangID, o.bBlankCell, o.bArrayFormula, o.bSharedFormula, o.bSetInvalidFormulaAsStr};
}

}  // namespace kendor::testing
