// file_search.h -- finding workbooks on the local disks or under chosen folders, by name mask,
// size, attributes and dates, on a worker thread that reports as it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kendor::console {

// "*.xls;*.xlw;*.xlsx;*.xlsm;*.xltx;*.xltm;*.xlam": the masks of the search's file filter.
extern const char* const kWorkbookMasks;

// The two attributes a Linux file has of the four the search window offers: read-only (its
// owner may not write it) and hidden (its name starts with ".").
struct FileAttributes {
  bool readOnly = false;
  bool hidden = false;
  bool operator==(const FileAttributes&) const = default;
};

struct SearchCriteria {
  std::vector<std::string> masks;    // "?" one character, "*" any run; letter case ignored
  std::vector<std::string> folders;  // empty: every local file system
  bool subfolders = true;
  std::optional<uint64_t> minSize;  // bytes
  std::optional<uint64_t> maxSize;
  // When given, a file is found only when its attributes are exactly these.
  std::optional<FileAttributes> attributes;
  // When given, the date must be no earlier than now minus that many days.
  std::optional<uint32_t> createdWithinDays;
  std::optional<uint32_t> accessedWithinDays;
  std::optional<uint32_t> modifiedWithinDays;
};

// The masks of a "a;b;c" list, empty entries left out.
std::vector<std::string> SplitMasks(const std::string& list);

// Whether `name` matches `mask` ("?" one character, "*" any run, ASCII letter case ignored).
bool MatchesMask(const std::string& name, const std::string& mask);

// The refusal of criteria that cannot find anything, or empty: "For file size, at least value
// must be less than or equal to at most value! Please correct the values!".
std::string CriteriaError(const SearchCriteria& criteria);

struct FoundFile {
  std::string folder;
  std::string name;
  uint64_t size = 0;
  // Creation time where the file system records it, else the status-change time.
  std::time_t created = 0;
  std::time_t accessed = 0;
  std::time_t modified = 0;
  std::string Path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// The local file systems of a mount table (/proc/self/mounts text), the stand-in for the fixed
// drives: mount points in name order, without pseudo, network, read-only and removable ones.
// `isRemovable` tells from a device path ("/dev/sdb1") whether its disk is removable.
std::vector<std::string> LocalFileSystems(
    const std::string& mountTable, const std::function<bool(const std::string&)>& isRemovable);
// The same for this machine.
std::vector<std::string> LocalFileSystems();

// What a search reports. Every call comes on the search's thread, one at a time; a window hands
// them to its own thread. Exactly one of OnFinished and OnCancelled ends a search.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  virtual void OnFolder(const std::string& folder) = 0;
  virtual void OnFound(const FoundFile& file) = 0;
  virtual void OnFinished(std::size_t found) = 0;
  virtual void OnCancelled(std::size_t found) = 0;
};

class FileSearch {
 public:
  explicit FileSearch(SearchObserver& observer) : observer_(observer) {}
  ~FileSearch();  // cancels a running search and waits for it
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // Starts a search on a worker thread, with the results of the last one cleared (a search
  // still running is waited for first). False, with the refusal in `error`, when the criteria
  // cannot find anything.
  bool Start(const SearchCriteria& criteria, std::string& error);
  // Asks the running search to end at its next file; only stores to a lock-free flag, so a
  // signal handler may call it.
  void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  // Waits until the search has ended.
  void Wait();
  bool WasCancelled() const { return cancelled_.load(); }
  // The files found, each once however many paths lead to it. Read after Wait.
  const std::vector<FoundFile>& Results() const { return results_; }

 private:
  using FileId = std::pair<uint64_t, uint64_t>;  // device, inode
  struct Root {
    std::string folder;
    bool stayOnLocalDisks;  // a local file system's walk enters only local file systems
  };

  void Walk(const std::vector<Root>& roots);
  void WalkFolder(const std::string& folder, bool stayOnLocalDisks);
  void Consider(const std::string& folder, const std::string& name);

  SearchObserver& observer_;
  SearchCriteria criteria_;
  std::time_t now_ = 0;
  std::set<uint64_t> localDevices_;
  std::set<FileId> visitedFolders_;
  std::set<FileId> foundFiles_;
  std::vector<FoundFile> results_;
  std::atomic<bool> cancelled_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag must be signal-safe");
  std::thread worker_;
};

}  // namespace kendor::console
