// missing_parts.cpp -- the parts the first unpacking lacks, merged in from a second one.
#include "missing_parts.h"

#include <sys/stat.h>

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "folder_listing.h"
#include "paths.h"
#include "temporary_objects.h"
#include "unpacking.h"

namespace kendor {
namespace {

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

// Names of the members the first unpacking settled: written whole with a checksum that held,
// or skipped for a reason the second would meet again (encrypted, a bound, the run's space).
// Only the rest, damaged copies and members it never saw, are worth a second try.
std::unordered_set<std::string> SettledMembers(const unpack::UnpackReport& report) {
  std::unordered_set<std::string> names;
  for (const unpack::MemberOutcome& member : report.members)
    if (member.result != unpack::MemberResult::kIncomplete && !member.crcMismatch)
      names.insert(member.name);
  return names;
}

bool StopsMembers(unpack::LogMessage message) {
  switch (message) {
    case unpack::LogMessage::kSharedData:
    case unpack::LogMessage::kSpaceLimitInMember:
    case unpack::LogMessage::kSpaceLimitRemaining:
    case unpack::LogMessage::kMemberCountLimit:
    case unpack::LogMessage::kFolderLimit:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MoveMissingParts(const std::string& source, const std::string& workFolder,
                      const unpack::UnpackReport& first, unpack::UnpackLimits limits,
                      const CCommunicator& communicator) {
  TemporaryFolder folder(CreateWorkFolder());
  if (folder.Path().empty()) return false;
  const std::unordered_set<std::string> settled = SettledMembers(first);
  const auto wantedBefore = limits.wanted;
  limits.wanted = [&settled, &wantedBefore](std::string_view name) {
    return (!wantedBefore || wantedBefore(name)) && !settled.contains(std::string(name));
  };
  unpack::LogSink log = [&communicator](const unpack::LogEvent& event) {
    if (StopsMembers(event.message)) SendUnpackEvent(communicator, event);
  };
  return unpack::UnpackArchive(source, folder.Path(), limits, log) &&
         MergeTree(folder.Path(), workFolder, 0);
}

}  // namespace kendor
