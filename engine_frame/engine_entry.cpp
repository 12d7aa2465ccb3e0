// engine_entry.cpp -- unscrambling the argument block.
#include "engine_entry.h"

#include "texts.h"
#include "kendor/unicode.h"

namespace kendor {

EngineCall UnpackEngineArgs(const EngineArgs* scrambledBlock, unsigned char key) {
  EngineCall call;
  if (scrambledBlock == nullptr) return call;
  EngineArgs args = KendorScrambleArgs(scrambledBlock, key);
  call.source = CopyUtf16(args.source);
  call.destination = CopyUtf16(args.destination);
  call.options = args.options;
  call.callback = args.callback;
  call.context = args.context;
  return call;
}

uint16_t LanguageOf(const TOptionsStruct* options) {
  return options == nullptr ? kLangEnglishUS : options->wLangID;
}

}  // namespace kendor
