// package.cpp -- container repair through pallis and the run's temporary names.
#include "package.h"

#include <dlfcn.h>
#include <unistd.h>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"
#include "paths.h"

namespace kendor {
namespace {

// Process-wide, as long as the library stays loaded: each run starts from the last number used,
// so a name is reused once its object has gone.
uint32_t archiveCounter = 1;

// The folder this library was loaded from, with a trailing separator.
std::string OwnLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RepairContainer), &info) == 0 || info.dli_fname == nullptr) return {};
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

std::string CreateTemporaryArchive() {
  std::string folder = GetTempFolder();
  if (folder.empty()) return {};
  return CreateNumberedTempFile(RemoveTrailingBackslash(folder), "tessary", ".tmp", archiveCounter);
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace kendor
