// engine_exports.cpp -- libtessary.so's entry points.
#include "engine_entry.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "kendor_app.h"
#include "output.h"
#include "repair_driver.h"

namespace kendor {

extern const TextTable kTessaryTexts;

namespace {
CKendorApp theApp(kTessaryTexts, TextLookup::kLanguageChain);
}  // namespace

CKendorApp& TheApp() { return theApp; }

}  // namespace kendor

using namespace kendor;

extern "C" KENDOR_ENGINE_API int32_t EngineRun(const EngineArgs* scrambledArgs) {
  try {
    EngineCall call = UnpackEngineArgs(scrambledArgs, KENDOR_HOST_KEY);
    TheApp().SetLanguageId(LanguageOf(call.options));
    CCommunicator communicator(call.callback, call.context);
    CXLSXFile5 file(communicator);
    return Repair(call.options, file, call.source, call.destination);
  } catch (...) {
    return 0;  // nothing may cross the library boundary
  }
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
  try {
    CCommunicator communicator(nullptr, nullptr);
    CXLSXFile5 file(communicator);
    return Repair(nullptr, file, CopyUtf16(source), CopyUtf16(destination));
  } catch (...) {
    return 0;
  }
}
