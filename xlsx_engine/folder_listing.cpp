// folder_listing.cpp -- the work folder listed in a stable order, parts found by name, folders
// emptied.
#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "paths.h"

namespace kendor {
namespace {

// Only ASCII a to z are folded to upper case; every other byte, including each byte of a UTF-8
// character, compares unchanged.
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
      // With zeros skipped, the shorter digit run is the smaller number: "sheet2" against
      // "sheet10" compares 1 digit with 2, so sheet2 comes first.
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
  // One name ran out while the other still has characters, and the shorter sorts first: "a" comes
  // before "a1".
  if (i < a.size() || j < b.size()) return j < b.size();
  // The names are equal when case is ignored and numbers are compared by value, as with "Sheet1"
  // and "sheet01". Their bytes then settle the order, so neither "equal" pair is left unordered.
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
    // The match is checked before descending. A matching folder is returned without searching
    // inside it, while a same-named folder found during a file search is still searched.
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
        // The rmdir call runs before the `&& all` test, so each emptied folder is removed even
        // after an earlier failure.
        all = ::rmdir(path.c_str()) == 0 && all;
      } else {
        // A subfolder that could not be emptied is kept, and that counts as a failure.
        all = false;
      }
    } else {
      all = ::unlink(path.c_str()) == 0 && all;
    }
  }
  return all;
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* listing = ::opendir(folder.c_str());
  // A folder that cannot be opened lists as empty. FindPart then finds nothing in it, and
  // DeleteFolderContents reports true for it.
  if (listing == nullptr) return entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Without following links, a link to a folder counts as a file. Walks never go through it, and
    // deletion unlinks only the link. Entries that fail to stat are dropped.
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({name, S_ISDIR(info.st_mode)});
  }
  ::closedir(listing);
  // Sorting after reading makes the order independent of the order readdir returns.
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

}  // namespace kendor
