// atomic_file.cpp -- exclusive temporary files and the rename that publishes them.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kendor/spreadsheet/spreadsheet_error.h"

namespace kendor::spreadsheet::detail {
namespace {

constexpr mode_t kDefaultUmask = 022;
// File names hold at most 255 bytes; the temporary name adds 13 to the destination's.
constexpr std::size_t kMaxNamePrefix = 200;

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw SpreadsheetError(SpreadsheetError::Kind::kSave, what + ": " + std::strerror(errno) + ".");
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return kDefaultUmask;
}

std::filesystem::path FolderOf(const std::filesystem::path& destination) {
  const std::filesystem::path folder = destination.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

TempFileBeside::TempFileBeside(const std::filesystem::path& destination) {
  // Hidden and named after the destination where that name leaves room for the suffix.
  std::string name = destination.filename().string();
  if (name.size() > kMaxNamePrefix) name = "save";
  const std::string pattern = (FolderOf(destination) / ("." + name + ".XXXXXX.tmp")).string();
  std::vector<char> unique(pattern.begin(), pattern.end());
  unique.push_back('\0');
  const int fd = mkostemps(unique.data(), 4, O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot create a file in " + FolderOf(destination).string());
  close(fd);
  path_ = unique.data();
}

TempFileBeside::~TempFileBeside() {
  if (!committed_) unlink(path_.c_str());
}

void TempFileBeside::CommitTo(const std::filesystem::path& destination) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot reopen the written file");
  const bool synced = fchmod(fd, 0666 & ~CurrentUmask()) == 0 && fsync(fd) == 0;
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  if (!synced) ThrowErrno("cannot write the file to disk");
  if (rename(path_.c_str(), destination.c_str()) != 0) ThrowErrno("cannot replace the file");
  committed_ = true;
  // Make the rename itself durable.
  const int folder = open(FolderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace kendor::spreadsheet::detail
