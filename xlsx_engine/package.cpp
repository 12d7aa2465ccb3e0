// package.cpp -- container repair through pallis, unpacking, part lookup and temporary names.
#include "package.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "kendor/engine_abi.h"
#include "kendor/shared_library.h"
#include "kendor/unicode.h"
#include "kendor/unpack/unpack.h"
#include "message_text.h"
#include "paths.h"
#include "text_ids.h"

namespace kendor {
namespace {

// Process-wide, as long as the library stays loaded: each run starts from the last number used,
// so a name is reused once its object has gone.
uint32_t archiveCounter = 1;
uint32_t workFolderCounter = 1;

// Unpacked trees come from damaged archives: a walk goes no deeper than this.
constexpr int kMaxFolderDepth = 64;

// The folder this library was loaded from, with a trailing separator.
std::string OwnLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RepairContainer), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names ignoring case with digit runs compared by value; ties fall back to the bytes, so the
// order is total and the same on every file system.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      std::size_t startA = i;
      std::size_t startB = j;
      while (startA + 1 < endA && a[startA] == '0') ++startA;
      while (startB + 1 < endB && b[startB] == '0') ++startB;
      if (endA - startA != endB - startB) return endA - startA < endB - startB;
      const int order = a.compare(startA, endA - startA, b, startB, endB - startB);
      if (order != 0) return order < 0;
      i = endA;
      j = endB;
      continue;
    }
    if (FoldCase(a[i]) != FoldCase(b[j])) return FoldCase(a[i]) < FoldCase(b[j]);
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

std::string FindPartBelow(const std::string& folder, std::string_view name, bool wantFolder,
                          int depth) {
  if (depth > kMaxFolderDepth) return {};
  const std::vector<FolderEntry> entries = ListFolder(folder);
  for (const FolderEntry& entry : entries) {
    const std::string path = AddTrailingBackslash(folder) + entry.name;
    if (entry.isFolder == wantFolder && EqualIgnoringCase(entry.name, name)) return path;
    if (entry.isFolder) {
      std::string found = FindPartBelow(path, name, wantFolder, depth + 1);
      if (!found.empty()) return found;
    }
  }
  return {};
}

bool DeleteFolderContentsBelow(const std::string& folder, int depth) {
  if (depth > kMaxFolderDepth) return false;
  bool all = true;
  for (const FolderEntry& entry : ListFolder(folder)) {
    const std::string path = AddTrailingBackslash(folder) + entry.name;
    if (entry.isFolder) {
      if (DeleteFolderContentsBelow(path, depth + 1)) {
        all = ::rmdir(path.c_str()) == 0 && all;
      } else {
        all = false;
      }
    } else {
      all = ::unlink(path.c_str()) == 0 && all;
    }
  }
  return all;
}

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

bool RepairContainer(const std::u16string& source, const std::u16string& archive) {
  SharedLibrary pallis;
  if (!pallis.Open(OwnLibraryFolder() + KENDOR_LIBRARY_PALLIS)) return false;
  auto run = pallis.Entry<EngineRunFn>(KENDOR_EXPORT_ENGINE_RUN);
  if (run == nullptr) return false;
  EngineArgs args{source.c_str(), nullptr, 0, archive.c_str(), nullptr, nullptr};
  EngineArgs scrambled = KendorScrambleArgs(&args, KENDOR_ZIP_KEY);
  return run(&scrambled) != 0;
}

namespace {

// The text that words one of the unpacker's events.
uint16_t UnpackEventTextId(unpack::LogMessage message) {
  static_assert(tessary_text::kFirstUnpackEvent +
                    static_cast<uint16_t>(unpack::LogMessage::kFileNotCreated) ==
                tessary_text::kLastUnpackEvent);
  return static_cast<uint16_t>(tessary_text::kFirstUnpackEvent + static_cast<uint16_t>(message));
}

}  // namespace

bool UnpackContainer(const std::string& archive, const std::string& folder,
                     const CCommunicator& communicator) {
  unpack::LogSink log = [&communicator](const unpack::LogEvent& event) {
    // No event has more arguments than this; the texts take theirs in order.
    std::array<std::u16string, 6> arguments;
    for (std::size_t i = 0; i < event.arguments.size() && i < arguments.size(); ++i)
      arguments[i] = Utf8ToUtf16(event.arguments[i]);
    SendFormattedText(
        communicator, ENG_MSG_LOG, UnpackEventTextId(event.message),
        {arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]});
  };
  return unpack::UnpackArchive(archive, folder, unpack::UnpackLimits{}, log);
}

namespace {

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

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({name, S_ISDIR(info.st_mode)});
  }
  ::closedir(listing);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NaturalLess(a.name, b.name); });
  return entries;
}

std::string FindPart(const std::string& folder, std::string_view name, bool wantFolder) {
  return FindPartBelow(folder, name, wantFolder, 0);
}

bool DeleteFolderContents(const std::string& folder) {
  return DeleteFolderContentsBelow(folder, 0);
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
