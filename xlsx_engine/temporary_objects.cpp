// temporary_objects.cpp -- the run's temporary archive and work folder.
#include "temporary_objects.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "folder_listing.h"
#include "paths.h"

namespace kendor {
namespace {

// Process-wide, as long as the library stays loaded: each run starts from the last number used,
// so a name is reused once its object has gone.
uint32_t archiveCounter = 1;
uint32_t workFolderCounter = 1;

// The temporary folder in its normal form, once for every name made in it: the paths of the
// work folder's parts are compared as text, and a path resolved through "." or ".." must equal
// the same path found by listing the folder.
std::string NormalTempFolder() {
  const std::string folder = GetTempFolder();
  if (folder.empty()) return {};
  return RemoveTrailingBackslash(std::filesystem::path(folder).lexically_normal().string());
}

}  // namespace

std::string CreateTemporaryArchive() {
  const std::string folder = NormalTempFolder();
  if (folder.empty()) return {};
  return CreateNumberedTempFile(folder, "tessary", ".tmp", archiveCounter);
}

std::string CreateWorkFolder() {
  const std::string folder = NormalTempFolder();
  if (folder.empty()) return {};
  return CreateNumberedTempFolder(folder, "tessary", workFolderCounter);
}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  DeleteFolderContents(path_);
  ::rmdir(path_.c_str());
}

}  // namespace kendor
