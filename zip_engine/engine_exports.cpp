// engine_exports.cpp -- libpallis.so's entry points.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "zip_file.h"

using namespace kendor;

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  try {
    // pallis has no options and no language of its own: it ignores the options slot.
    EngineCall call = UnpackEngineArgs(scrambledArgs, KENDOR_ZIP_KEY);
    CCommunicator communicator(call.callback, call.context);
    CZIPFile1 file(communicator);
    return file.Repair(call.source, call.destination) ? 1 : 0;
  } catch (...) {
    return 0;  // nothing may cross the library boundary
  }
}

extern "C" KENDOR_ENGINE_API int32_t ProcessZIPFile(const char16_t* source,
                                                    const char16_t* destination) {
  try {
    CCommunicator communicator(nullptr, nullptr);
    CZIPFile1 file(communicator);
    return file.Repair(CopyUtf16(source), CopyUtf16(destination)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
