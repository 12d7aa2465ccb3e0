// temporary_objects.cpp -- the run's temporary archive and work folders, and the removal of
// those a killed run left behind.
#include "temporary_objects.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "folder_listing.h"
#include "paths.h"

namespace kendor {
namespace {

constexpr std::string_view kPrefix = "tessary";
constexpr std::string_view kArchiveSuffix = ".tmp";
// The random characters mkdtemp and mkostemps put after the process id and its dash.
constexpr std::size_t kRandomLength = 6;

// The temporary folder in its normal form, once for every name made in it: the paths of the
// work folder's parts are compared as text, and a path resolved through "." or ".." must equal
// the same path found by listing the folder.
std::string NormalTempFolder() {
  const std::string folder = GetTempFolder();
  if (folder.empty()) return {};
  return RemoveTrailingBackslash(std::filesystem::path(folder).lexically_normal().string());
}

// "tessary<pid>-": the prefix of every name this process makes.
std::string OwnedPrefix() { return std::string(kPrefix) + std::to_string(::getpid()) + "-"; }

// An exclusive lock on the object, held until the descriptor is closed: the object's owner is
// alive as long as its lock cannot be taken. -1 when the object cannot be opened.
int LockObject(const std::string& path) {
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Unlock(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The process id in a name this library makes ("tessary<pid>-XXXXXX", ".tmp" after it for an
// archive), or nothing for any other name.
std::optional<pid_t> OwnerOf(std::string_view name, bool isFolder) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  if (!isFolder) {
    if (!name.ends_with(kArchiveSuffix)) return std::nullopt;
    name.remove_suffix(kArchiveSuffix.size());
  }
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != kRandomLength)
    return std::nullopt;
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes one leftover when it is this user's, of the kind its name says, and unlocked.
void RemoveIfStale(int folderFd, const std::string& folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  const bool isFolder = S_ISDIR(info.st_mode);
  if (!isFolder && !S_ISREG(info.st_mode)) return;
  if (info.st_uid != ::geteuid()) return;
  const std::optional<pid_t> owner = OwnerOf(name, isFolder);
  if (!owner || !ProcessIsGone(*owner)) return;
  const std::string path = AddTrailingBackslash(folder) + name;
  int lock = LockObject(path);
  if (lock < 0) return;
  if (isFolder) {
    DeleteFolderContents(path);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
  Unlock(lock);
}

}  // namespace

std::string CreateTemporaryArchive() {
  const std::string folder = NormalTempFolder();
  if (folder.empty()) return {};
  return CreateTempFile(folder, OwnedPrefix(), std::string(kArchiveSuffix));
}

std::string CreateWorkFolder() {
  const std::string folder = NormalTempFolder();
  if (folder.empty()) return {};
  return CreateTempFolder(folder, OwnedPrefix());
}

void RemoveStaleTemporaryObjects() {
  const std::string folder = NormalTempFolder();
  if (folder.empty()) return;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  // Names are gathered first: removing entries while reading the listing may skip others.
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (OwnerOf(name, true) || OwnerOf(name, false)) candidates.emplace_back(name);
  }
  for (const std::string& name : candidates) RemoveIfStale(::dirfd(listing), folder, name);
  ::closedir(listing);
}

TemporaryFile::TemporaryFile(std::string path) : path_(std::move(path)), lock_(LockObject(path_)) {}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  Unlock(lock_);
}

TemporaryFolder::TemporaryFolder(std::string path)
    : path_(std::move(path)), lock_(LockObject(path_)) {}

TemporaryFolder::~TemporaryFolder() {
  if (!path_.empty()) {
    DeleteFolderContents(path_);
    ::rmdir(path_.c_str());
  }
  Unlock(lock_);
}

}  // namespace kendor
