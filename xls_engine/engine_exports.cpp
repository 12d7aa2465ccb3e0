// engine_exports.cpp -- libombrel.so's entry point.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor_app.h"
#include "xls_file.h"

namespace kendor {

extern const TextTable kOmbrelTexts;

namespace {
CKendorApp theApp(kOmbrelTexts, TextLookup::kLanguageChain);
}  // namespace

CKendorApp& TheApp() { return theApp; }

}  // namespace kendor

using namespace kendor;

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  return RunEngineEntry(scrambledArgs, KENDOR_HOST_KEY, EntryLanguage::kStore,
                        [](const EngineCall& call, const CCommunicator& communicator) {
                          CXLSFile5 file(communicator);
                          return file.Repair(call.options, call.source, call.destination);
                        });
}
