// paths.cpp -- path helpers and private temporary names.
#include "paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kendor {
namespace {

// Enough tries to step past any realistic crowd of leftovers without looping for ever.
constexpr uint32_t kMaxNameAttempts = 100000;

std::size_t FileNameStart(std::string_view path) {
  std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t ExtensionDot(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < FileNameStart(path)) return std::string_view::npos;
  return dot;
}

template <typename Create>
std::string CreateNumbered(const std::string& folder, const std::string& prefix,
                           const std::string& suffix, uint32_t& counter, Create create) {
  if (folder.empty()) return {};
  std::string base = AddTrailingBackslash(folder) + prefix;
  for (uint32_t attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string candidate = base + std::to_string(counter) + suffix;
    if (create(candidate)) return candidate;
    if (errno != EEXIST) return {};
    ++counter;
  }
  return {};
}

}  // namespace

std::string GetTempFolder() {
  const char* value = std::getenv("TMPDIR");
  std::string folder = value != nullptr && value[0] == kPathSeparator ? value : "/tmp";
  folder = AddTrailingBackslash(folder);
  return folder.size() < PATH_MAX ? folder : std::string();
}

std::string FileNamePart(std::string_view path) { return std::string(path.substr(FileNameStart(path))); }

std::string StripExtension(std::string_view path) {
  std::size_t dot = ExtensionDot(path);
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string ExtensionPart(std::string_view path) {
  std::size_t dot = ExtensionDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string AddTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != kPathSeparator) out.push_back(kPathSeparator);
  return out;
}

std::string RemoveTrailingBackslash(std::string_view path) {
  if (path.empty()) throw std::invalid_argument("RemoveTrailingBackslash: empty path");
  if (path.size() > 1 && path.back() == kPathSeparator) path.remove_suffix(1);
  return std::string(path);
}

bool PathExists(std::string_view path, bool folderWanted) {
  if (path.empty()) return false;
  std::string name = folderWanted ? RemoveTrailingBackslash(path) : std::string(path);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return false;
  return folderWanted == S_ISDIR(info.st_mode);
}

bool IsSharingViolation(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  bool violation = fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
  ::close(fd);
  return violation;
}

bool CreateFileExclusively(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool CreateFolderExclusively(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

std::string CreateNumberedTempFile(const std::string& folder, const std::string& prefix,
                                   const std::string& suffix, uint32_t& counter) {
  return CreateNumbered(folder, prefix, suffix, counter, CreateFileExclusively);
}

std::string CreateNumberedTempFolder(const std::string& folder, const std::string& prefix,
                                     uint32_t& counter) {
  return CreateNumbered(folder, prefix, "", counter, CreateFolderExclusively);
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return {};
  std::string pattern = AddTrailingBackslash(folder) + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return {};
  ::close(fd);
  return name.data();
}

}  // namespace kendor
