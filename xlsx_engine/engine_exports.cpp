// engine_exports.cpp -- libtessary.so's entry points.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "kendor_app.h"
#include "output.h"
#include "repair_run.h"
#include "text_ids.h"

using namespace kendor;

namespace {

int32_t RepairPackage(const EngineCall& call, const CCommunicator& communicator) {
  CXLSXFile5 file(communicator);
  return Repair(call.options, file, call.source, call.destination);
}

}  // namespace

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  return RunEngineEntry(scrambledArgs, KENDOR_HOST_KEY, TessaryApp(), EntryLanguage::kStore,
                        RepairPackage);
}

extern "C" KENDOR_ENGINE_API int32_t EngineSpreadsheetVersion(void) {
  try {
    return SpreadsheetMajorVersion(spreadsheet::Application().Version());
  } catch (...) {
    return 12;  // the version cannot be told
  }
}

extern "C" KENDOR_ENGINE_API int32_t ProcessZIPFile(const char16_t* source,
                                                    const char16_t* destination) {
  // The call's options are null: the language stays what the last EngineRun stored.
  return RunSilentEntry(source, destination, TessaryApp(), RepairPackage);
}
