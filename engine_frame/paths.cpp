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

// What mkdtemp and mkostemps replace with random characters.
constexpr char kRandomPart[] = "XXXXXX";

// The index where the file name begins: "/a/b.txt" gives 3 and "name" gives 0.
std::size_t FileNameStart(std::string_view path) {
  std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t ExtensionDot(std::string_view path) {
  std::size_t dot = path.rfind('.');
  // A dot inside a folder name does not count: in "/a.d/file" the dot at 2 lies before the name at
  // 5, so there is no extension; "x.tar.gz" yields ".gz".
  if (dot == std::string_view::npos || dot < FileNameStart(path)) return std::string_view::npos;
  return dot;
}

// mkostemps and mkdtemp rewrite the six X's in place, so the pattern is copied into a writable,
// NUL-terminated buffer.
std::vector<char> NamePattern(const std::string& folder, const std::string& prefix,
                              const std::string& suffix) {
  const std::string pattern = AddTrailingBackslash(folder) + prefix + kRandomPart + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return name;
}

}  // namespace

std::string GetTempFolder() {
  const char* value = std::getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored in favour of /tmp.
  std::string folder = value != nullptr && value[0] == kPathSeparator ? value : "/tmp";
  folder = AddTrailingBackslash(folder);
  return folder.size() < PATH_MAX ? folder : std::string();
}

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(FileNameStart(path)));
}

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
  // A lone "/" is kept, so the root still names a folder.
  if (path.size() > 1 && path.back() == kPathSeparator) path.remove_suffix(1);
  return std::string(path);
}

bool PathExists(std::string_view path, bool folderWanted) {
  if (path.empty()) return false;
  std::string name = folderWanted ? RemoveTrailingBackslash(path) : std::string(path);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return false;
  // A folder found when a non-folder is wanted gives false, and the reverse too; stat follows
  // symbolic links.
  return folderWanted == S_ISDIR(info.st_mode);
}

bool IsSharingViolation(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting, as it would on a FIFO with no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  // A zeroed flock covers the whole file; the non-blocking F_OFD_SETLK fails with EAGAIN or EACCES
  // only under a conflicting lock, and closing the descriptor drops any read lock taken.
  bool violation = fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
  ::close(fd);
  return violation;
}

bool CreateFileExclusively(const std::string& path) {
  // O_EXCL fails on any existing name, and O_NOFOLLOW makes a symbolic link as the final component
  // fail too.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string CreateTempFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix) {
  // An empty folder, such as a failed GetTempFolder gives, yields no name rather than one relative
  // to the working directory.
  if (folder.empty()) return {};
  std::vector<char> name = NamePattern(folder, prefix, suffix);
  // mkostemps creates with O_EXCL and mode 0600 and retries a taken name with new characters.
  int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  // The buffer now holds the random characters the call chose.
  return name.data();
}

std::string CreateTempFolder(const std::string& folder, const std::string& prefix) {
  if (folder.empty()) return {};
  std::vector<char> name = NamePattern(folder, prefix, "");
  // mkdtemp creates with mode 0700 and retries a taken name with new characters.
  if (::mkdtemp(name.data()) == nullptr) return {};
  return name.data();
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) {
  return CreateTempFile(folder, prefix, "");
}

}  // namespace kendor
