// engine_entry.h -- what every EngineRun entry does before and after its repair driver.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "communicator.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "kendor_app.h"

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

// Tells the caller, with no memory of its own to spend, that the run could not start for want
// of memory: the thread the caller gave the run may have none left at all.
void ReportNoMemory(const EngineArgs* scrambledBlock, unsigned char key) noexcept;

// The language an entry stores before the run: the record's, or 1033 without a record.
uint16_t LanguageOf(const TOptionsStruct* options);

// Whether a library keeps the caller's language (tessary, ombrel) or has none (pallis).
enum class EntryLanguage { kStore, kNone };

// One EngineRun call: unscrambles the caller's block, stores the language in the library's
// application object `app` when the library keeps one, builds the run's communicator over
// `app` and hands both to `repair` (call, communicator) -> result. Nothing thrown crosses the
// library boundary: a failure there gives 0.
template <typename Repair>
int32_t RunEngineEntry(const EngineArgs* scrambledBlock, unsigned char key, CKendorApp& app,
                       EntryLanguage language, Repair&& repair) noexcept {
  try {
    EngineCall call = UnpackEngineArgs(scrambledBlock, key);
    if (language == EntryLanguage::kStore) app.SetLanguageId(LanguageOf(call.options));
    CCommunicator communicator(call.callback, call.context, app);
    return repair(call, communicator);
  } catch (const std::bad_alloc&) {
    ReportNoMemory(scrambledBlock, key);
    return 0;
  } catch (...) {
    return 0;
  }
}

// One ProcessZIPFile call: the same run on plain paths, with no callback and no options; the
// language stays what `app` holds.
template <typename Repair>
int32_t RunSilentEntry(const char16_t* source, const char16_t* destination, CKendorApp& app,
                       Repair&& repair) noexcept {
  try {
    EngineCall call;
    call.source = CopyUtf16(source);
    call.destination = CopyUtf16(destination);
    CCommunicator communicator(nullptr, nullptr, app);
    return repair(call, communicator);
  } catch (...) {
    return 0;
  }
}

}  // namespace kendor
