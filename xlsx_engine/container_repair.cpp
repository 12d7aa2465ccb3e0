// container_repair.cpp -- the container rebuilt through pallis, loaded from this library's own
// folder.
#include "container_repair.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"

namespace kendor {
namespace {

// The folder this library was loaded from, with a trailing separator.
std::string OwnLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RepairContainer), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// pallis's host: its error lines and boxes are the run's own; everything else stays inside.
int32_t ForwardErrors(int32_t code, uintptr_t arg, void* context) {
  if (code == ENG_MSG_LOG_BOXED || code == ENG_MSG_MESSAGE_BOX)
    static_cast<const CCommunicator*>(context)->Send(code, arg);
  return 0;
}

}  // namespace

bool RepairContainer(const std::u16string& source, const std::u16string& archive,
                     const CCommunicator& communicator) {
  // Without pallis nothing can be recovered: the loader's reason ends the run as an error, so the
  // user hears why (a missing library, or no memory left to map it).
  SharedLibrary pallis;
  std::string loadError;
  if (!pallis.Open(OwnLibraryFolder() + KENDOR_LIBRARY_PALLIS, &loadError))
    throw std::runtime_error(loadError);
  auto run = pallis.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  if (run == nullptr)
    throw std::runtime_error(std::string(KENDOR_LIBRARY_PALLIS) + " has no repair entry.");
  EngineArgs args{source.c_str(),  nullptr,       0,
                  archive.c_str(), ForwardErrors, const_cast<CCommunicator*>(&communicator)};
  EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
  return run(&scrambled) != 0;
}

}  // namespace kendor
