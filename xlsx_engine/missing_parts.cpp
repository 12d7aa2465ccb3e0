// missing_parts.cpp -- the parts the first unpacking lacks, merged in from a second one.
#include "missing_parts.h"

#include <sys/stat.h>

#include <cstdint>

#include "folder_listing.h"
#include "kendor/unpack/unpack.h"
#include "paths.h"
#include "temporary_objects.h"

namespace kendor {
namespace {

bool IsRegularFile(const std::string& path, uint64_t& size) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

// Moves the files of `from` that `into` lacks or holds shorter; folders are created as needed.
bool MergeTree(const std::string& from, const std::string& into, int depth) {
  if (depth > kMaxFolderDepth) return false;
  bool taken = false;
  for (const FolderEntry& entry : ListFolder(from)) {
    const std::string source = AddTrailingBackslash(from) + entry.name;
    const std::string target = AddTrailingBackslash(into) + entry.name;
    if (entry.isFolder) {
      struct stat info {};
      if (::lstat(target.c_str(), &info) != 0) {
        if (::mkdir(target.c_str(), 0700) != 0) continue;
      } else if (!S_ISDIR(info.st_mode)) {
        continue;
      }
      taken = MergeTree(source, target, depth + 1) || taken;
      continue;
    }
    uint64_t sourceSize = 0;
    uint64_t targetSize = 0;
    if (!IsRegularFile(source, sourceSize)) continue;
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (exists && !(IsRegularFile(target, targetSize) && targetSize < sourceSize)) continue;
    if (::rename(source.c_str(), target.c_str()) == 0) taken = true;
  }
  return taken;
}

}  // namespace

bool TakeMissingPartsFromSource(const std::string& source, const std::string& workFolder) {
  TemporaryFolder second(CreateWorkFolder());
  if (second.Path().empty()) return false;
  if (!unpack::UnpackArchive(source, second.Path(), unpack::UnpackLimits{}, unpack::LogSink{}))
    return false;
  return MergeTree(second.Path(), workFolder, 0);
}

}  // namespace kendor
