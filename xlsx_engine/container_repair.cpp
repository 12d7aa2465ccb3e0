// container_repair.cpp -- the container rebuilt through pallis, loaded from this library's own
// folder.
#include "container_repair.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"
#include "kendor/unicode.h"
#include "message_text.h"
#include "text_ids.h"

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

// What tessary, as pallis's host, keeps of a container repair.
struct PallisHost {
  const CCommunicator& communicator;
  uint64_t members = 0;
};

// pallis's host: its error lines and boxes are the run's own, its members are counted, and
// everything else stays inside.
int32_t ForwardErrors(int32_t code, uintptr_t arg, void* context) {
  auto* host = static_cast<PallisHost*>(context);
  if (code == ENG_MSG_LOG_BOXED || code == ENG_MSG_MESSAGE_BOX) host->communicator.Send(code, arg);
  if (code == ENG_MSG_ZIP_ITEM) ++host->members;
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
  PallisHost host{communicator};
  EngineArgs args{source.c_str(), nullptr, 0, archive.c_str(), ForwardErrors, &host};
  EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
  const bool repaired = run(&scrambled) != 0;
  // pallis says its bound only in its own log, which a repair does not show: the parts past it
  // are lost, and the user must hear why.
  if (host.members >= KENDOR_PALLIS_MAX_MEMBERS)
    SendFormattedText(communicator, ENG_MSG_LOG, tessary_text::kPackageMemberBound,
                      {Utf8ToUtf16(std::to_string(KENDOR_PALLIS_MAX_MEMBERS))});
  return repaired;
}

}  // namespace kendor
