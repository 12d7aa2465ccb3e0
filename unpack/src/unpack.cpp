// unpack.cpp -- locating the members of an archive and writing each one into the folder tree.
#include "kendor/unpack/unpack.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <new>

#include "archive_file.h"
#include "member_decoder.h"
#include "member_name.h"
#include "output_tree.h"
#include "zip_records.h"

namespace kendor::unpack {
namespace {

void Log(const LogSink& log, LogMessage message, std::vector<std::string> arguments = {}) {
  if (log) log(LogEvent{message, std::move(arguments)});
}

std::string MethodName(uint16_t method) {
  switch (method) {
    case 1:
      return "shrink";
    case 6:
      return "implode";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "xz";
    case 98:
      return "PPMd";
    case 99:
      return "AES encryption";
    default:
      return "unknown";
  }
}

std::string Hex32(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string DisplayName(const MemberEntry& entry) {
  return PrintableName(DecodeMemberName(entry.rawName));
}

// Unpacks members one at a time, wherever they were found, and keeps the run's accounts.
class Unpacker {
 public:
  Unpacker(const ArchiveFile& file, OutputTree& tree, const UnpackLimits& limits,
           const LogSink& log, UnpackReport& report)
      : file_(file), tree_(tree), budget_(limits), decoder_(file), log_(log), report_(report) {}

  // Unpacks one member. Returns the offset just past its data (and data descriptor) when the
  // data was read whole, so a walk over local headers can go on from there; nothing when the
  // data's end is unknown or it was damaged, so the walk looks for the next header right after
  // this one's.
  std::optional<uint64_t> UnpackMember(const MemberEntry& entry);

  // The cap that stops every further member (the archive's size or the run's space), or
  // kComplete while members may still be written.
  DataEnd Exhausted() const { return budget_.Exhausted(); }

  // Records a member that is not unpacked at all; the caller has said why. Returns where its
  // data ends, as UnpackMember does.
  std::optional<uint64_t> Skip(const MemberEntry& entry) {
    report_.members.emplace_back().name = DisplayName(entry);
    ++report_.membersSkipped;
    return SkipData(entry);
  }

  const UnpackLimits& limits() const { return budget_.limits(); }

 private:
  std::optional<uint64_t> UnpackFolder(const MemberEntry& entry, const MemberPath& path,
                                       MemberOutcome& outcome);
  std::optional<uint64_t> UnpackFile(const MemberEntry& entry, const MemberPath& path,
                                     MemberOutcome& outcome);
  std::optional<uint64_t> SkipData(const MemberEntry& entry) const;
  void ReportDataEnd(const MemberOutcome& outcome, const DecodeResult& result);
  void ReportCrc(const MemberEntry& entry, const DecodeResult& result, uint64_t dataEnd,
                 MemberOutcome& outcome, uint64_t* descriptorLength);

  const ArchiveFile& file_;
  OutputTree& tree_;
  SizeBudget budget_;
  MemberDecoder decoder_;
  const LogSink& log_;
  UnpackReport& report_;
};

std::optional<uint64_t> Unpacker::UnpackMember(const MemberEntry& entry) {
  std::string name = DecodeMemberName(entry.rawName);
  MemberPath path = SanitiseMemberName(name);
  MemberOutcome& outcome = report_.members.emplace_back();
  outcome.name = PrintableName(name);
  std::optional<uint64_t> resume =
      path.isFolder ? UnpackFolder(entry, path, outcome) : UnpackFile(entry, path, outcome);
  switch (outcome.result) {
    case MemberResult::kSkipped:
      ++report_.membersSkipped;
      break;
    case MemberResult::kIncomplete:
      ++report_.filesIncomplete;
      [[fallthrough]];
    case MemberResult::kWritten:
      ++report_.filesWritten;
      break;
    case MemberResult::kFolder:
      break;
  }
  if (!outcome.path.empty()) {
    std::string stored = name;
    if (path.isFolder && !stored.empty() && stored.back() == '/') stored.pop_back();
    if (outcome.path != stored) ++report_.namesChanged;
  }
  report_.bytesWritten += outcome.bytes;
  return resume;
}

std::optional<uint64_t> Unpacker::SkipData(const MemberEntry& entry) const {
  if (!entry.compressedSize || *entry.compressedSize > file_.size() - entry.dataOffset) {
    return std::nullopt;
  }
  return entry.dataOffset + *entry.compressedSize;
}

std::optional<uint64_t> Unpacker::UnpackFolder(const MemberEntry& entry, const MemberPath& path,
                                               MemberOutcome& outcome) {
  if (path.folders.empty()) {
    Log(log_, LogMessage::kFolderEntryUnusable, {outcome.name});
    return SkipData(entry);
  }
  OutputTree::Folder* folder = tree_.ResolveFolder(path.folders);
  if (folder == nullptr) return SkipData(entry);
  outcome.result = MemberResult::kFolder;
  outcome.path = folder->path;
  if (path.changed) {
    Log(log_, LogMessage::kFolderRenamed, {outcome.name, folder->path});
  }
  return SkipData(entry);
}

std::optional<uint64_t> Unpacker::UnpackFile(const MemberEntry& entry, const MemberPath& path,
                                             MemberOutcome& outcome) {
  if (entry.IsEncrypted()) {
    Log(log_, LogMessage::kEncrypted, {outcome.name});
    return SkipData(entry);
  }
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
    Log(log_, LogMessage::kUnsupportedMethod,
        {outcome.name, std::to_string(entry.method), MethodName(entry.method)});
    return SkipData(entry);
  }
  OutputTree::Folder* folder = tree_.ResolveFolder(path.folders);
  if (folder == nullptr) return SkipData(entry);
  std::optional<OutputTree::CreatedFile> created = tree_.CreateFile(folder, path.leaf);
  if (!created) return SkipData(entry);
  outcome.path = created->path;

  std::string wanted = folder->path.empty() ? path.leaf : folder->path + "/" + path.leaf;
  if (path.changed) {
    Log(log_, LogMessage::kFileRenamed, {outcome.name, outcome.path});
  } else if (outcome.path != wanted) {
    Log(log_, LogMessage::kNameTaken, {wanted, outcome.path});
  }
  if (entry.IsSymlink()) Log(log_, LogMessage::kSymbolicLink, {outcome.name});

  // A stored member of unknown size ends where the next record starts; one that runs to the
  // end of the archive may have lost its tail, so it is unpacked as cut. A stated size that
  // runs past the end of the archive is damaged: taken as it stands it would copy every member
  // after this one again, once per header, which on a crafted archive of a header every few
  // bytes wrote gigabytes. Such a member is cut where the next record starts.
  uint64_t length = UINT64_MAX;
  bool endFound = true;
  const bool sizeFits =
      entry.compressedSize && *entry.compressedSize <= file_.size() - entry.dataOffset;
  if (entry.compressedSize && (sizeFits || entry.method != kMethodStored)) {
    length = *entry.compressedSize;
  } else if (entry.method == kMethodStored) {
    StoredDataEnd end = FindStoredDataEnd(file_, entry.dataOffset);
    length = end.offset - entry.dataOffset;
    endFound = end.found && !entry.compressedSize;
  }
  int fd = created->fd.get();
  DecodeResult result = entry.method == kMethodStored
                            ? decoder_.CopyStored(entry.dataOffset, length, fd, budget_)
                            : decoder_.Inflate(entry.dataOffset, length, fd, budget_);
  budget_.FinishMember(result.consumed);
  if (!endFound && result.end == DataEnd::kComplete) result.end = DataEnd::kCut;
  if (!created->fd.Close() && result.end == DataEnd::kComplete) {
    result.end = DataEnd::kWriteFailed;
    result.detail = "closing the file failed";
  }
  outcome.bytes = result.written;
  outcome.result =
      result.end == DataEnd::kComplete ? MemberResult::kWritten : MemberResult::kIncomplete;
  if (result.end != DataEnd::kComplete) {
    ReportDataEnd(outcome, result);
    return std::nullopt;
  }
  uint64_t descriptorLength = 0;
  ReportCrc(entry, result, entry.dataOffset + result.consumed, outcome, &descriptorLength);
  // A stored member's CRC is the only check on its size: when it fails, the size may have run
  // over the members that follow, so the walk must look for them inside this one's data.
  if (outcome.crcMismatch && entry.method == kMethodStored) return std::nullopt;
  return entry.dataOffset + result.consumed + descriptorLength;
}

void Unpacker::ReportCrc(const MemberEntry& entry, const DecodeResult& result, uint64_t dataEnd,
                         MemberOutcome& outcome, uint64_t* descriptorLength) {
  std::optional<uint32_t> expected;
  if (entry.crcKnown) expected = entry.crc;
  if (entry.HasDataDescriptor()) {
    if (auto descriptor = ReadDataDescriptor(file_, dataEnd, result.consumed)) {
      *descriptorLength = descriptor->length;
      if (!expected) expected = descriptor->crc;
    }
  }
  if (!expected || *expected == result.crc) return;
  outcome.crcMismatch = true;
  Log(log_, LogMessage::kCrcMismatch, {outcome.name, Hex32(*expected), Hex32(result.crc)});
}

void Unpacker::ReportDataEnd(const MemberOutcome& outcome, const DecodeResult& result) {
  const UnpackLimits& caps = budget_.limits();
  const std::string kept = std::to_string(result.written);
  switch (result.end) {
    case DataEnd::kComplete:
      return;
    case DataEnd::kCut:
      Log(log_, LogMessage::kCut, {outcome.name, kept});
      return;
    case DataEnd::kBroken:
      Log(log_, LogMessage::kDamagedData, {outcome.name, result.detail, kept});
      return;
    case DataEnd::kMemberCap:
      Log(log_, LogMessage::kMemberLimit,
          {outcome.name, std::to_string(caps.maxMemberBytes), kept});
      return;
    case DataEnd::kArchiveCap:
      Log(log_, LogMessage::kArchiveLimitInMember,
          {outcome.name, std::to_string(caps.maxTotalBytes), kept});
      return;
    case DataEnd::kRatioCap:
      Log(log_, LogMessage::kRatioLimit, {outcome.name, std::to_string(caps.maxRatio), kept});
      return;
    case DataEnd::kSpaceCap:
      Log(log_, LogMessage::kSpaceLimitInMember,
          {outcome.name, std::to_string(caps.space->capacity()), kept});
      return;
    case DataEnd::kWriteFailed:
      Log(log_, LogMessage::kWriteFailed, {outcome.name, outcome.path, result.detail, kept});
      return;
  }
}

void LogMemberCountLimit(const Unpacker& unpacker, const LogSink& log) {
  Log(log, LogMessage::kMemberCountLimit, {std::to_string(unpacker.limits().maxMembers)});
}

// The line that tells why no further member is written: the archive's cap or the run's space.
void LogExhausted(const Unpacker& unpacker, const LogSink& log, uint64_t remaining) {
  const UnpackLimits& limits = unpacker.limits();
  if (unpacker.Exhausted() == DataEnd::kSpaceCap) {
    Log(log, LogMessage::kSpaceLimitRemaining, {std::to_string(limits.space->capacity())});
  } else if (remaining > 0) {
    Log(log, LogMessage::kArchiveLimitRemaining,
        {std::to_string(limits.maxTotalBytes), std::to_string(remaining)});
  } else {
    Log(log, LogMessage::kArchiveLimitRest, {std::to_string(limits.maxTotalBytes)});
  }
}

// The archive's byte ranges that members have used, each from its local header to the end of
// the data read. A directory can name data that another member already holds: the same
// header twice, or a header inside another member's data (overlapping members, the way
// crafted archives multiply their unpacked size from one deflate stream). Such a member is
// unpacked once, under the first name.
class UsedRanges {
 public:
  // The index of the member whose range meets [start, end), if any.
  std::optional<size_t> Owner(uint64_t start, uint64_t end) const {
    auto next = ranges_.upper_bound(start);
    if (next != ranges_.begin()) {
      auto previous = std::prev(next);
      if (previous->second.end > start) return previous->second.member;
    }
    if (next != ranges_.end() && next->first < end) return next->second.member;
    return std::nullopt;
  }
  void Add(uint64_t start, uint64_t end, size_t member) {
    ranges_.emplace(start, Range{std::max(end, start + 1), member});
  }

 private:
  struct Range {
    uint64_t end;
    size_t member;
  };
  std::map<uint64_t, Range> ranges_;  // by start; never overlapping
};

// Where an entry's data ends as the entry declares it, within the archive.
uint64_t DeclaredEnd(const MemberEntry& entry, uint64_t archiveSize) {
  if (!entry.compressedSize || entry.dataOffset > archiveSize) return entry.dataOffset;
  return entry.dataOffset + std::min(*entry.compressedSize, archiveSize - entry.dataOffset);
}

bool IsWanted(const UnpackLimits& limits, const MemberEntry& entry) {
  return !limits.wanted || limits.wanted(DecodeMemberName(entry.rawName));
}

void UnpackByDirectory(Unpacker& unpacker, const std::vector<MemberEntry>& entries,
                       uint64_t archiveSize, const LogSink& log) {
  UsedRanges used;
  const UnpackLimits& limits = unpacker.limits();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == limits.maxMembers) {
      LogMemberCountLimit(unpacker, log);
      return;
    }
    if (unpacker.Exhausted() != DataEnd::kComplete) {
      LogExhausted(unpacker, log, entries.size() - i);
      for (; i < entries.size(); ++i) unpacker.Skip(entries[i]);
      return;
    }
    const MemberEntry& entry = entries[i];
    const uint64_t start = entry.localHeaderOffset;
    const uint64_t declaredEnd = DeclaredEnd(entry, archiveSize);
    if (!IsWanted(limits, entry)) {
      // Its header is still its own; its data is not taken as used, since a damaged directory
      // may state a size that runs over the members after it.
      unpacker.Skip(entry);
      if (!used.Owner(start, entry.dataOffset)) used.Add(start, entry.dataOffset, i);
      continue;
    }
    if (std::optional<size_t> owner = used.Owner(start, declaredEnd)) {
      Log(log, LogMessage::kSharedData, {DisplayName(entry), DisplayName(entries[*owner])});
      unpacker.Skip(entry);
      continue;
    }
    // A member read whole used its data as far as it went; one that was not (damaged, cut,
    // capped, or a stored member whose checksum failed) may have run over its neighbours, so
    // only its header is taken as used.
    std::optional<uint64_t> end = unpacker.UnpackMember(entry);
    used.Add(start, end.value_or(entry.dataOffset), i);
  }
}

// Finds members by their local headers, in archive order. After a member whose data was read
// whole the search goes on past it, so stored data that happens to hold a header is not taken
// for members; after a damaged one it goes on right after the header, so no member that follows
// is lost to a wrong size.
void UnpackByLocalHeaders(Unpacker& unpacker, const ArchiveFile& file, const LogSink& log) {
  uint64_t position = 0;
  uint64_t members = 0;
  while (std::optional<uint64_t> header = FindLocalHeader(file, position)) {
    std::optional<MemberEntry> entry = ReadLocalHeader(file, *header);
    if (!entry) {
      position = *header + 1;
      continue;
    }
    if (unpacker.Exhausted() != DataEnd::kComplete) {
      LogExhausted(unpacker, log, 0);
      return;
    }
    if (members++ == unpacker.limits().maxMembers) {
      LogMemberCountLimit(unpacker, log);
      return;
    }
    if (!IsWanted(unpacker.limits(), *entry)) {
      position = unpacker.Skip(*entry).value_or(entry->dataOffset);
      continue;
    }
    position = unpacker.UnpackMember(*entry).value_or(entry->dataOffset);
  }
}

void LogSummary(const UnpackReport& report, const LogSink& log) {
  Log(log, LogMessage::kSummary,
      {std::to_string(report.filesWritten), std::to_string(report.bytesWritten),
       std::to_string(report.foldersCreated), std::to_string(report.filesIncomplete),
       std::to_string(report.membersSkipped), std::to_string(report.namesChanged)});
}

}  // namespace

bool UnpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                   const UnpackLimits& limits, const LogSink& log, UnpackReport* report) {
  UnpackReport localReport;
  UnpackReport& accounts = report != nullptr ? *report : localReport;
  accounts = UnpackReport{};
  std::string error;
  std::optional<ArchiveFile> file = ArchiveFile::Open(archive, &error);
  if (!file) {
    Log(log, LogMessage::kCannotOpenArchive, {archive.string(), error});
    return false;
  }
  std::unique_ptr<OutputTree> tree = OutputTree::Open(folder, limits.maxFolders, log, &error);
  if (!tree) {
    Log(log, LogMessage::kCannotOpenFolder, {folder.string(), error});
    return false;
  }
  try {
    Unpacker unpacker(*file, *tree, limits, log, accounts);
    std::string whyNot;
    std::optional<std::vector<MemberEntry>> entries =
        ReadCentralDirectory(*file, limits.maxMembers, &whyNot);
    if (entries && !entries->empty()) {
      accounts.usedCentralDirectory = true;
      UnpackByDirectory(unpacker, *entries, file->size(), log);
    } else {
      if (entries) whyNot = "it lists no members";
      Log(log, LogMessage::kDirectoryUnusable, {whyNot});
      UnpackByLocalHeaders(unpacker, *file, log);
    }
  } catch (const std::bad_alloc&) {
    Log(log, LogMessage::kOutOfMemory);
  }
  accounts.foldersCreated = tree->foldersCreated();
  LogSummary(accounts, log);
  return accounts.filesWritten > 0;
}

int UF(const char* archiveUtf8, const char* folderUtf8, const char* password) {
  static_cast<void>(password);
  if (archiveUtf8 == nullptr || folderUtf8 == nullptr) return 0;
  return UnpackArchive(archiveUtf8, folderUtf8, UnpackLimits{}, LogSink{}) ? 1 : 0;
}

}  // namespace kendor::unpack
