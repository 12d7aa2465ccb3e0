// file_search.cpp -- the walker, its criteria and the local file systems.
#include "file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kendor::console {

// Joined by ";", the form SplitMasks takes.
const char* const kWorkbookMasks = "*.xls;*.xlw;*.xlsx;*.xlsm;*.xltx;*.xltm;*.xlam";

namespace {

namespace fs = std::filesystem;

// Days are counted as fixed 86400-second spans.
constexpr std::time_t kSecondsPerDay = 86400;

// All fields stay false or zero when the path cannot be looked at.
struct FileStatus {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  bool ownerMayWrite = false;
  std::time_t created = 0;
  std::time_t accessed = 0;
  std::time_t modified = 0;
};

// What the path leads to, symbolic links followed.
FileStatus StatusOf(const std::string& path) {
  // Flags 0 make statx follow a final symbolic link.
  struct statx info {};
  FileStatus status;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return status;
  status.exists = true;
  status.directory = S_ISDIR(info.stx_mode);
  status.regular = S_ISREG(info.stx_mode);
  // Recombined into one number so that folders and files are keyed by (device, inode).
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status.inode = info.stx_ino;
  status.size = info.stx_size;
  status.ownerMayWrite = (info.stx_mode & S_IWUSR) != 0;
  // Uses the birth time only when the file system reported it in stx_mask, else the status-change
  // time.
  status.created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
  status.accessed = info.stx_atime.tv_sec;
  status.modified = info.stx_mtime.tv_sec;
  return status;
}

struct FolderEntry {
  std::string name;
  bool isLink;
  bool operator<(const FolderEntry& other) const { return name < other.name; }
};

// Names are sorted by byte order, so the walk order does not depend on readdir's order.
std::vector<FolderEntry> SortedEntries(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return entries;  // unreadable: nothing to search there
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isLink = entry->d_type == DT_LNK;
    // Some file systems give no type in the entry, so lstat decides. A failed lstat counts as not
    // a link.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      isLink = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    }
    entries.push_back({name, isLink});
  }
  ::closedir(directory);
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string Join(const std::string& folder, const std::string& name) {
  // Avoids "//name" under the root folder.
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder as an absolute path without a trailing "/".
std::string FullFolder(const std::string& folder) {
  std::error_code failed;
  // lexically_normal removes "." and ".." by text alone, without resolving links. If absolute
  // fails, the folder is kept as given.
  std::string full = fs::absolute(folder, failed).lexically_normal().string();
  if (failed) full = folder;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

bool WithinDays(std::time_t when, const std::optional<uint32_t>& days, std::time_t now) {
  // With no limit, every time passes. With days 2 and now 1000000, the cutoff is 827200 and that
  // time itself passes. The cast to time_t comes before the multiply, so large day counts are not
  // multiplied as 32-bit values.
  return !days || when >= now - static_cast<std::time_t>(*days) * kSecondsPerDay;
}

bool MatchesAnyMask(const std::string& name, const std::vector<std::string>& masks) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const std::string& mask) { return MatchesMask(name, mask); });
}

// "\040" in a mount table stands for a blank, and so on.
std::string UnescapedMountField(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three digits is an escape, read in base 8: "\040" is 32, a
    // blank. The i += 3 and the loop's ++i step past all four characters.
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(field[i + 1]) &&
        std::isdigit(field[i + 2]) && std::isdigit(field[i + 3])) {
      text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// File systems that hold no user files (kernel views, memory) or live on another machine.
bool IsPseudoOrNetwork(const std::string& type) {
  // Built once, on first call.
  static const std::set<std::string> kTypes{
      // pseudo and memory file systems
      "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
      "debugfs", "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs",
      "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "squashfs",
      // network file systems
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "ceph", "glusterfs", "afs", "9p", "davfs",
      "coda", "lustre", "gfs2", "ocfs2"};
  // FUSE file systems are named fuse.<program> (sshfs and the like); fuseblk is a local disk.
  return kTypes.count(type) != 0 || type.rfind("fuse.", 0) == 0 || type == "fuse";
}

bool IsReadOnly(const std::string& options) {
  // Options are separated by commas, and only an exact "ro" counts, so "errors=remount-ro" does
  // not.
  std::istringstream list(options);
  std::string option;
  while (std::getline(list, option, ','))
    if (option == "ro") return true;
  return false;
}

// A disk is removable when the kernel says so of it or of the disk its partition is on.
bool IsRemovableDevice(const std::string& device) {
  // Only /dev/ paths can be removable. canonical follows /sys/class/block/sdb1 to its device
  // folder, whose parent is the whole disk. The first "removable" file that yields a character
  // decides. If none does, or the path cannot be resolved, the device counts as not removable.
  if (device.rfind("/dev/", 0) != 0) return false;
  std::error_code failed;
  const fs::path block =
      fs::canonical(fs::path("/sys/class/block") / fs::path(device).filename(), failed);
  if (failed) return false;
  for (const fs::path& candidate : {block / "removable", block.parent_path() / "removable"}) {
    std::ifstream in(candidate);
    char flag = 0;
    if (in >> flag) return flag == '1';
  }
  return false;
}

}  // namespace

// "a;;b;" gives "a" and "b".
std::vector<std::string> SplitMasks(const std::string& list) {
  std::vector<std::string> masks;
  std::istringstream in(list);
  std::string mask;
  while (std::getline(in, mask, ';'))
    if (!mask.empty()) masks.push_back(mask);
  return masks;
}

// A mismatch after a "*" retries with that star taking one more character of the name; there is no
// backtracking to stars before the last one. Trailing stars match nothing. An empty mask matches
// only an empty name. For "book.xls" against "*.xls", the star grows until n reaches the "." and
// the rest matches.
bool MatchesMask(const std::string& name, const std::string& mask) {
  // Greedy matching with one step back to the last "*".
  std::size_t n = 0, m = 0, starAt = std::string::npos, resumeAt = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers where the star is and the name position it first takes over.
      starAt = m++;
      resumeAt = n;
    } else if (starAt != std::string::npos) {
      // Gives the star one more character and matches again from just after it.
      m = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::string CriteriaError(const SearchCriteria& criteria) {
  // Equal bounds are allowed. A check is made only when both bounds are given.
  if (criteria.minSize && criteria.maxSize && *criteria.minSize > *criteria.maxSize)
    return "For file size, at least value must be less than or equal to at most value! Please "
           "correct the values!";
  return {};
}

std::vector<std::string> LocalFileSystems(
    const std::string& mountTable, const std::function<bool(const std::string&)>& isRemovable) {
  std::set<std::string> mountPoints;
  std::istringstream lines(mountTable);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type, options;
    // Lines with fewer than four fields are skipped.
    if (!(fields >> device >> mountPoint >> type >> options)) continue;
    if (IsPseudoOrNetwork(type) || IsReadOnly(options) || isRemovable(device)) continue;
    // The set sorts the mount points by name and keeps each only once.
    mountPoints.insert(UnescapedMountField(mountPoint));
  }
  return {mountPoints.begin(), mountPoints.end()};
}

std::vector<std::string> LocalFileSystems() {
  // An unreadable table reads as empty and gives no file systems.
  std::ifstream in("/proc/self/mounts");
  std::stringstream table;
  table << in.rdbuf();
  return LocalFileSystems(table.str(), IsRemovableDevice);
}

// Cancel before Wait, so the worker ends soon and does not outlive the members it uses.
FileSearch::~FileSearch() {
  Cancel();
  Wait();
}

void FileSearch::Wait() {
  if (worker_.joinable()) worker_.join();
}

// Criteria are checked before Wait, so a refused start leaves the running search and its results
// as they were.
bool FileSearch::Start(const SearchCriteria& criteria, std::string& error) {
  error = CriteriaError(criteria);
  if (!error.empty()) return false;
  // The worker writes every member cleared below, so it must have ended first.
  Wait();
  criteria_ = criteria;
  cancelled_.store(false);
  results_.clear();
  foundFiles_.clear();
  visitedFolders_.clear();
  localDevices_.clear();
  // Fixed once, so every file in this search is measured against the same cutoff.
  now_ = std::time(nullptr);
  std::vector<Root> roots;
  // With no folders given, each local file system is a root whose walk stays on the devices
  // gathered here. This set is complete before the thread starts.
  if (criteria.folders.empty()) {
    for (const std::string& mountPoint : LocalFileSystems()) {
      FileStatus status = StatusOf(mountPoint);
      if (!status.directory) continue;  // a file mounted on its own
      localDevices_.insert(status.device);
      roots.push_back({mountPoint, true});
    }
  } else {
    // Chosen folders may lead into any file system, with no device check.
    for (const std::string& folder : criteria.folders) roots.push_back({FullFolder(folder), false});
  }
  // `roots` is copied into the thread. The worker reads and writes the members above without a
  // lock, so they are left alone until Wait.
  worker_ = std::thread([this, roots] { Walk(roots); });
  return true;
}

void FileSearch::Walk(const std::vector<Root>& roots) {
  for (const Root& root : roots) {
    if (cancelled_.load()) break;
    WalkFolder(root.folder, root.stayOnLocalDisks);
  }
  // A cancel that comes after the last folder has been walked still ends the search with
  // OnCancelled.
  if (cancelled_.load())
    observer_.OnCancelled(results_.size());
  else
    observer_.OnFinished(results_.size());
}

void FileSearch::WalkFolder(const std::string& root, bool stayOnLocalDisks) {
  // An explicit stack instead of recursion, so deep trees do not grow the call stack.
  std::vector<std::string> pending{root};
  while (!pending.empty() && !cancelled_.load()) {
    const std::string folder = pending.back();
    pending.pop_back();
    const FileStatus status = StatusOf(folder);
    if (!status.directory) continue;
    // A folder on a device that is not local ends that branch only.
    if (stayOnLocalDisks && localDevices_.count(status.device) == 0) continue;
    // A folder reached again (a root inside another, a folder mounted twice) is searched once.
    if (!visitedFolders_.insert({status.device, status.inode}).second) continue;
    observer_.OnFolder(folder);
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : SortedEntries(folder)) {
      // Returns with folders still pending; Walk then sees the flag and reports the cancel.
      if (cancelled_.load()) return;
      const std::string path = Join(folder, entry.name);
      // Follows links, so a dangling link is neither a folder nor a regular file and is passed
      // over.
      const FileStatus target = StatusOf(path);
      // A link to a file counts as that file; a link to a folder is not followed (no cycles,
      // no walks out of the tree).
      if (target.directory && criteria_.subfolders && !entry.isLink) subfolders.push_back(path);
      if (target.regular) Consider(folder, entry.name);
    }
    // Pushed in reverse, so the subfolder first in name order is popped next: depth first, in name
    // order.
    pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
  }
}

void FileSearch::Consider(const std::string& folder, const std::string& name) {
  // The mask is tested on the name alone, before the file is looked at again.
  if (!MatchesAnyMask(name, criteria_.masks)) return;
  const FileStatus status = StatusOf(Join(folder, name));
  if (!status.regular) return;
  if (criteria_.minSize && status.size < *criteria_.minSize) return;
  if (criteria_.maxSize && status.size > *criteria_.maxSize) return;
  // Read-only is taken from the owner's write bit, and hidden from a leading dot. When the
  // criteria give attributes, both must match: {false, false} leaves out every hidden and every
  // read-only file.
  const FileAttributes attributes{!status.ownerMayWrite, name[0] == '.'};
  if (criteria_.attributes && attributes != *criteria_.attributes) return;
  if (!WithinDays(status.created, criteria_.createdWithinDays, now_) ||
      !WithinDays(status.accessed, criteria_.accessedWithinDays, now_) ||
      !WithinDays(status.modified, criteria_.modifiedWithinDays, now_))
    return;
  // The same file through another path (a link, a hard link) is listed once.
  if (!foundFiles_.insert({status.device, status.inode}).second) return;
  FoundFile found{folder, name, status.size, status.created, status.accessed, status.modified};
  results_.push_back(found);
  // The observer gets the stored element, which stays valid only until the next push_back.
  observer_.OnFound(results_.back());
}

}  // namespace kendor::console
