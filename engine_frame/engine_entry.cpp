// engine_entry.cpp -- unscrambling the argument block.
#include "engine_entry.h"

#include "texts.h"
#include "kendor/unicode.h"

namespace kendor {

EngineCall UnpackEngineArgs(const EngineArgs* scrambledBlock, unsigned char key) {
  EngineCall call;
  // A null block gives empty paths, null options and a null callback, so the run sends no
  // messages.
  if (scrambledBlock == nullptr) return call;
  // Only a local copy is unscrambled. Its paths still point into caller memory until they are
  // copied out below.
  EngineArgs args = KendorScrambleArgs(scrambledBlock, key);
  call.source = CopyUtf16(args.source);
  call.destination = CopyUtf16(args.destination);
  call.options = args.options;
  call.callback = args.callback;
  call.context = args.context;
  return call;
}

void ReportNoMemory(const EngineArgs* scrambledBlock, unsigned char key) noexcept {
  // The line is a static constant, so reporting needs no allocation.
  static constexpr char16_t kLine[] = u"Error: the repair cannot start: out of memory.";
  if (scrambledBlock == nullptr) return;
  const EngineArgs args = KendorScrambleArgs(scrambledBlock, key);
  if (args.callback == nullptr) return;
  // Catching keeps the function noexcept: an exception leaving it would call std::terminate.
  try {
    args.callback(ENG_MSG_LOG_BOXED, reinterpret_cast<uintptr_t>(kLine), args.context);
  } catch (...) {
    // The caller could not take the line either: the run's 0 is all it gets.
  }
}

uint16_t LanguageOf(const TOptionsStruct* options) {
  return options == nullptr ? kLangEnglishUS : options->wLangID;
}

}  // namespace kendor
