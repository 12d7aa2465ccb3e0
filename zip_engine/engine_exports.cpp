// engine_exports.cpp -- libpallis.so's entry points.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "text_ids.h"
#include "zip_file.h"

using namespace kendor;

namespace {

int32_t RepairArchive(const EngineCall& call, const CCommunicator& communicator) {
  CZIPFile1 file(communicator);
  return file.Repair(call.source, call.destination) ? 1 : 0;
}

}  // namespace

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  // pallis has no options and no language of its own: it ignores the options slot.
  return RunEngineEntry(scrambledArgs, KENDOR_ZIP_KEY, PallisApp(), EntryLanguage::kNone,
                        RepairArchive);
}

extern "C" KENDOR_ENGINE_API int32_t ProcessZIPFile(const char16_t* source,
                                                    const char16_t* destination) {
  return RunSilentEntry(source, destination, PallisApp(), RepairArchive);
}
