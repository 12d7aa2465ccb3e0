// unpack.h -- the tolerant, safe unzip that turns a package archive into a folder tree.
//
// The archive normally comes from our own ZIP rebuilder, so it is well formed, but nothing in it
// is trusted: the central directory is used when it is sound and the local headers are walked
// when it is not; sizes from headers never drive allocations; member data is streamed in bounded
// chunks. What survives damage is kept: a deflate stream that breaks keeps every byte inflated
// before the break, a member cut by the end of the archive keeps its prefix, and a CRC mismatch
// is reported but does not drop the member.
//
// Nothing is written outside the target folder: member names are sanitised (absolute paths,
// ".." segments, backslashes, control characters), every path component is opened without
// following symbolic links, files are created exclusively, and symbolic-link members become
// regular files holding the link text. A name already taken gets a " (2)"-style suffix rather
// than being overwritten. The unpacked size is capped so that a zip bomb cannot fill the disk,
// and the number of members so that a crafted directory cannot exhaust memory.
#ifndef KENDOR_UNPACK_UNPACK_H
#define KENDOR_UNPACK_UNPACK_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kendor::unpack {

inline constexpr uint64_t kMiB = uint64_t{1} << 20;
inline constexpr uint64_t kGiB = uint64_t{1} << 30;

// Temporary space that several unpackings (on any threads) and their caller draw on together:
// a run that unpacks more than one archive, or keeps other files beside them, gives each
// unpacking the same account, so the caps hold for the run's sum.
class SharedSpace {
 public:
  explicit SharedSpace(uint64_t capacity) : capacity_(capacity) {}
  SharedSpace(const SharedSpace&) = delete;
  SharedSpace& operator=(const SharedSpace&) = delete;

  // Takes up to `want` bytes of what is left; the bytes granted.
  uint64_t Take(uint64_t want);
  bool Exhausted() const { return used_.load(std::memory_order_relaxed) >= capacity_; }
  uint64_t capacity() const { return capacity_; }
  uint64_t used() const { return used_.load(std::memory_order_relaxed); }

 private:
  const uint64_t capacity_;
  std::atomic<uint64_t> used_{0};
};

// Caps on what one call may write. A member that reaches a cap is stopped there and keeps the
// bytes written so far (they are a faithful prefix of the member, which is what a damaged-file
// reader wants); a member that reaches the archive cap or the shared space also ends the run,
// and the remaining members are skipped. The total and the ratio are taken over the sum of the
// call's members: a crafted archive of many members each just under a cap would otherwise
// multiply it.
struct UnpackLimits {
  uint64_t maxMemberBytes = 4 * kGiB;     // largest file written for one member
  uint64_t maxTotalBytes = 16 * kGiB;     // all files of one archive together
  uint64_t ratioFloorBytes = 100 * kMiB;  // the ratio cap applies only beyond this many bytes
  uint32_t maxRatio = 1000;               // bytes written per compressed byte consumed, in all
  // Members one call looks at, written or skipped: a crafted archive can announce millions,
  // each costing memory for its entry and account and a file on disk, while a workbook package
  // has at most some thousands. The members past it are left out, with one log line.
  uint64_t maxMembers = 100000;
  // Folders one call creates: a package has a few dozen, while a crafted archive can put each
  // of its members in folders of its own, and creating them is what costs a disk most. A member
  // that needs a folder past it is skipped, with one log line.
  uint64_t maxFolders = 1000;
  // The run's temporary space, shared with the caller's other unpackings; none when null.
  SharedSpace* space = nullptr;
  // Whether a member is wanted, from its name as stored ('/'-separated); members it refuses are
  // skipped without a log line (the caller chose them). Every member when empty.
  std::function<bool(std::string_view name)> wanted = nullptr;
};

enum class MemberResult {
  kWritten,     // a file holding the whole member
  kIncomplete,  // a file holding a prefix: damaged or cut data, or a size cap
  kFolder,      // a folder entry, created
  kSkipped,     // nothing written (encrypted, unknown method, no usable name, cap reached, ...)
};

struct MemberOutcome {
  std::string name;  // the member's name as stored, decoded to UTF-8 with control bytes escaped
  std::string path;  // what was written, relative to the folder, '/'-separated; empty if skipped
  MemberResult result = MemberResult::kSkipped;
  uint64_t bytes = 0;        // bytes written to the file
  bool crcMismatch = false;  // the whole member was read but its CRC-32 differs from the stored one
};

struct UnpackReport {
  bool usedCentralDirectory = false;  // false: members were found by walking the local headers
  uint64_t filesWritten = 0;          // files created, whole or incomplete
  uint64_t filesIncomplete = 0;
  uint64_t foldersCreated = 0;  // folders made on disk, from folder entries or for files
  uint64_t membersSkipped = 0;
  uint64_t namesChanged = 0;  // members written under another name than the stored one
  uint64_t bytesWritten = 0;
  std::vector<MemberOutcome> members;  // in archive order
};

// What the unpacker tells its host: renamed, skipped, damaged or capped members, a damaged
// central directory, and a closing summary. The host words each event in its own language; the
// arguments, UTF-8 text, come in the order given here. Names, paths, numbers and the system's or
// the decoder's own descriptions of a failure are passed as they are.
enum class LogMessage : uint16_t {
  kFolderEntryUnusable,    // member name
  kFolderRenamed,          // member name, folder written
  kEncrypted,              // member name
  kUnsupportedMethod,      // member name, method number, method name
  kFileRenamed,            // member name, file written
  kNameTaken,              // file wanted, file written
  kSymbolicLink,           // member name
  kCrcMismatch,            // member name, stored CRC-32, computed CRC-32
  kCut,                    // member name, bytes kept
  kDamagedData,            // member name, what is damaged, bytes kept
  kMemberLimit,            // member name, limit per member in bytes, bytes kept
  kArchiveLimitInMember,   // member name, limit of the archive in bytes, bytes kept
  kRatioLimit,             // member name, ratio limit, bytes kept
  kWriteFailed,            // member name, file, what failed, bytes kept
  kArchiveLimitRemaining,  // limit of the archive in bytes, members skipped
  kArchiveLimitRest,       // limit of the archive in bytes
  kSharedData,             // member name, name of the member whose data it shares
  kSummary,                // files, bytes, folders, files incomplete, members skipped,
                           // names changed
  kCannotOpenArchive,      // archive, error
  kCannotOpenFolder,       // folder, error
  kDirectoryUnusable,      // why
  kOutOfMemory,            // -
  kFolderUnreachable,      // folder, error
  kFolderNotMade,          // folder, error
  kNameNotOneComponent,    // name
  kFolderNameTaken,        // folder wanted, folder used
  kNoFreeName,             // name
  kFileNotCreated,         // file, error
  kMemberCountLimit,       // limit of members
  kSpaceLimitInMember,     // member name, the run's temporary space in bytes, bytes kept
  kSpaceLimitRemaining,    // the run's temporary space in bytes
  kFolderLimit,            // limit of folders
};

struct LogEvent {
  LogMessage message;
  std::vector<std::string> arguments;
};

using LogSink = std::function<void(const LogEvent& event)>;

// Unpacks every member of `archive` into `folder` (created when missing), keeping the archive's
// folder tree. Returns true when at least one file was written. `log` may be empty; `report`,
// when given, is overwritten.
bool UnpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                   const UnpackLimits& limits, const LogSink& log, UnpackReport* report = nullptr);

// The package driver's unpack call: archive and folder as UTF-8 paths (a trailing separator on
// the folder is fine) and a password, which is not used: encrypted members are always skipped.
// Default limits, no log. Returns nonzero when at least one file was written, 0 otherwise and
// for null arguments.
int UF(const char* archiveUtf8, const char* folderUtf8, const char* password);

}  // namespace kendor::unpack

#endif  // KENDOR_UNPACK_UNPACK_H
