// container_repair.cpp -- the container rebuilt through pallis, loaded from this library's own
// folder.
#include "container_repair.h"

#include <dlfcn.h>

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

}  // namespace

bool RepairContainer(const std::u16string& source, const std::u16string& archive) {
  SharedLibrary pallis;
  if (!pallis.Open(OwnLibraryFolder() + KENDOR_LIBRARY_PALLIS)) return false;
  auto run = pallis.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  if (run == nullptr) return false;
  EngineArgs args{source.c_str(), nullptr, 0, archive.c_str(), nullptr, nullptr};
  EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
  return run(&scrambled) != 0;
}

}  // namespace kendor
