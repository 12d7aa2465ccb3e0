// engine_entry.h -- what every EngineRun entry does before and after its repair driver.
#pragma once

#include <cstdint>
#include <string>

#include "kendor/engine_abi.h"

namespace kendor {

// The argument block after unscrambling, with the paths copied out of the caller's memory.
struct EngineCall {
  std::u16string source;
  std::u16string destination;
  const TOptionsStruct* options = nullptr;
  EngineCallback callback = nullptr;
  void* context = nullptr;
};

// Copies and unscrambles the caller's block; the caller's bytes are never written.
EngineCall UnpackEngineArgs(const EngineArgs* scrambledBlock, unsigned char key);

// The language an entry stores before the run: the record's, or 1033 without a record.
uint16_t LanguageOf(const TOptionsStruct* options);

}  // namespace kendor
