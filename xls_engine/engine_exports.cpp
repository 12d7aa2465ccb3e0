// engine_exports.cpp -- libombrel.so's entry point.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor_app.h"
#include "text_ids.h"
#include "xls_file.h"

using namespace kendor;

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  // Passes the arguments to RunEngineEntry with the application object and a callback that builds
  // a CXLSFile5 on the given communicator and repairs the source into the destination.
  return RunEngineEntry(scrambledArgs, KENDOR_HOST_KEY, OmbrelApp(), EntryLanguage::kStore,
                        [](const EngineCall& call, const CCommunicator& communicator) {
                          CXLSFile5 file(communicator);
                          return file.Repair(call.options, call.source, call.destination);
                        });
}
