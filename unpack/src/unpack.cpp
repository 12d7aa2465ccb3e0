// unpack.cpp -- locating the members of an archive and writing each one into the folder tree.
#include "kendor/unpack/unpack.h"

#include <cstdio>
#include <new>
#include <unordered_map>

#include "archive_file.h"
#include "member_decoder.h"
#include "member_name.h"
#include "output_tree.h"
#include "zip_records.h"

namespace kendor::unpack {
namespace {

void Log(const LogSink& log, const std::string& line) {
  if (log) log(line);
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

std::string CountOf(uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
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

  // True once the archive's size cap is reached: no further member may be written.
  bool Exhausted() const { return budget_.Exhausted(); }

  // Records a member that is not unpacked at all; the caller has said why.
  void Skip(const MemberEntry& entry) {
    report_.members.emplace_back().name = DisplayName(entry);
    ++report_.membersSkipped;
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
    Log(log_, "Folder entry '" + outcome.name + "' skipped: nothing of its name is usable.");
    return SkipData(entry);
  }
  OutputTree::Folder* folder = tree_.ResolveFolder(path.folders);
  if (folder == nullptr) return SkipData(entry);
  outcome.result = MemberResult::kFolder;
  outcome.path = folder->path;
  if (path.changed) {
    Log(log_, "Folder '" + outcome.name + "' is created as '" + folder->path +
                  "': names are kept inside the unpack folder, with '/' separators and no "
                  "control characters.");
  }
  return SkipData(entry);
}

std::optional<uint64_t> Unpacker::UnpackFile(const MemberEntry& entry, const MemberPath& path,
                                             MemberOutcome& outcome) {
  if (entry.IsEncrypted()) {
    Log(log_, "'" + outcome.name +
                  "' skipped: it is encrypted. Decrypt the archive with the tool that made it, "
                  "then repair the result.");
    return SkipData(entry);
  }
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) {
    Log(log_, "'" + outcome.name + "' skipped: compression method " + std::to_string(entry.method) +
                  " (" + MethodName(entry.method) +
                  ") is not supported; only stored (0) and deflate (8) are.");
    return SkipData(entry);
  }
  OutputTree::Folder* folder = tree_.ResolveFolder(path.folders);
  if (folder == nullptr) return SkipData(entry);
  std::optional<OutputTree::CreatedFile> created = tree_.CreateFile(folder, path.leaf);
  if (!created) return SkipData(entry);
  outcome.path = created->path;

  std::string wanted = folder->path.empty() ? path.leaf : folder->path + "/" + path.leaf;
  if (path.changed) {
    Log(log_, "'" + outcome.name + "' is written as '" + outcome.path +
                  "': names are kept inside the unpack folder, with '/' separators and no "
                  "control characters.");
  } else if (outcome.path != wanted) {
    Log(log_,
        "'" + wanted + "' already exists; this copy of it is written as '" + outcome.path + "'.");
  }
  if (entry.IsSymlink()) {
    Log(log_, "'" + outcome.name +
                  "' is a symbolic link; it is written as a regular file holding the link's "
                  "target, never as a link.");
  }

  // A stored member of unknown size ends where the next record starts; one that runs to the
  // end of the archive may have lost its tail, so it is unpacked as cut.
  uint64_t length = UINT64_MAX;
  bool endFound = true;
  if (entry.compressedSize) {
    length = *entry.compressedSize;
  } else if (entry.method == kMethodStored) {
    StoredDataEnd end = FindStoredDataEnd(file_, entry.dataOffset);
    length = end.offset - entry.dataOffset;
    endFound = end.found;
  }
  int fd = created->fd.get();
  DecodeResult result = entry.method == kMethodStored
                            ? decoder_.CopyStored(entry.dataOffset, length, fd, budget_)
                            : decoder_.Inflate(entry.dataOffset, length, fd, budget_);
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
  Log(log_, "'" + outcome.name + "': CRC-32 mismatch (stored " + Hex32(*expected) + ", computed " +
                Hex32(result.crc) + "); the data is kept but may be damaged.");
}

void Unpacker::ReportDataEnd(const MemberOutcome& outcome, const DecodeResult& result) {
  const UnpackLimits& caps = budget_.limits();
  std::string kept = "kept the first " + CountOf(result.written, "byte");
  switch (result.end) {
    case DataEnd::kComplete:
      return;
    case DataEnd::kCut:
      Log(log_, "'" + outcome.name + "' is cut by the end of the archive; " + kept + ".");
      return;
    case DataEnd::kBroken:
      Log(log_, "'" + outcome.name + "' has damaged data (" + result.detail + "); " + kept +
                    ", all that came before the damage.");
      return;
    case DataEnd::kMemberCap:
      Log(log_, "'" + outcome.name + "' stopped at the limit of " +
                    CountOf(caps.maxMemberBytes, "byte") + " per member; " + kept +
                    ". Raise the member limit only for archives you trust.");
      return;
    case DataEnd::kArchiveCap:
      Log(log_, "'" + outcome.name + "' stopped: the archive reached its limit of " +
                    CountOf(caps.maxTotalBytes, "byte") + " unpacked in all; " + kept +
                    " and skipped the members after it.");
      return;
    case DataEnd::kRatioCap:
      Log(log_, "'" + outcome.name + "' stopped: it inflates to more than " +
                    std::to_string(caps.maxRatio) +
                    " times its compressed size, as a zip bomb "
                    "does; " +
                    kept + ". Raise the ratio limit only for archives you trust.");
      return;
    case DataEnd::kWriteFailed:
      Log(log_, "'" + outcome.name + "' could not be written to '" + outcome.path + "' (" +
                    result.detail + "); " + kept +
                    ". Check the free space and permissions of the unpack folder.");
      return;
  }
}

void UnpackByDirectory(Unpacker& unpacker, const std::vector<MemberEntry>& entries,
                       const LogSink& log) {
  std::unordered_map<uint64_t, size_t> firstUse;  // local header offset -> entry
  for (size_t i = 0; i < entries.size(); ++i) {
    if (unpacker.Exhausted()) {
      Log(log, "The archive reached its limit of " +
                   CountOf(unpacker.limits().maxTotalBytes, "byte") + " unpacked in all; " +
                   CountOf(entries.size() - i, "remaining member") + " skipped.");
      for (; i < entries.size(); ++i) unpacker.Skip(entries[i]);
      return;
    }
    auto [first, isNew] = firstUse.try_emplace(entries[i].localHeaderOffset, i);
    if (!isNew) {
      Log(log, "'" + DisplayName(entries[i]) + "' skipped: it shares its data with '" +
                   DisplayName(entries[first->second]) +
                   "'. Archives are never written so; crafted ones do it to multiply their "
                   "unpacked size.");
      unpacker.Skip(entries[i]);
      continue;
    }
    unpacker.UnpackMember(entries[i]);
  }
}

// Finds members by their local headers, in archive order. After a member whose data was read
// whole the search goes on past it, so stored data that happens to hold a header is not taken
// for members; after a damaged one it goes on right after the header, so no member that follows
// is lost to a wrong size.
void UnpackByLocalHeaders(Unpacker& unpacker, const ArchiveFile& file, const LogSink& log) {
  uint64_t position = 0;
  while (std::optional<uint64_t> header = FindLocalHeader(file, position)) {
    std::optional<MemberEntry> entry = ReadLocalHeader(file, *header);
    if (!entry) {
      position = *header + 1;
      continue;
    }
    if (unpacker.Exhausted()) {
      Log(log, "The archive reached its limit of " +
                   CountOf(unpacker.limits().maxTotalBytes, "byte") +
                   " unpacked in all; the remaining members are skipped.");
      return;
    }
    position = unpacker.UnpackMember(*entry).value_or(entry->dataOffset);
  }
}

void LogSummary(const UnpackReport& report, const LogSink& log) {
  std::string line = "Unpacked " + CountOf(report.filesWritten, "file") + " (" +
                     CountOf(report.bytesWritten, "byte") + ") and created " +
                     CountOf(report.foldersCreated, "folder");
  if (report.filesIncomplete > 0)
    line += "; " + std::to_string(report.filesIncomplete) + " incomplete";
  if (report.membersSkipped > 0)
    line += "; " + CountOf(report.membersSkipped, "member") + " skipped";
  if (report.namesChanged > 0) line += "; " + CountOf(report.namesChanged, "name") + " changed";
  Log(log, line + ".");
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
    Log(log, "Cannot open the archive '" + archive.string() + "': " + error + ".");
    return false;
  }
  std::unique_ptr<OutputTree> tree = OutputTree::Open(folder, log, &error);
  if (!tree) {
    Log(log, "Cannot open or create the folder '" + folder.string() + "': " + error + ".");
    return false;
  }
  try {
    Unpacker unpacker(*file, *tree, limits, log, accounts);
    std::string whyNot;
    std::optional<std::vector<MemberEntry>> entries = ReadCentralDirectory(*file, &whyNot);
    if (entries && !entries->empty()) {
      accounts.usedCentralDirectory = true;
      UnpackByDirectory(unpacker, *entries, log);
    } else {
      if (entries) whyNot = "it lists no members";
      Log(log, "The archive's central directory is not usable (" + whyNot +
                   "); looking for members by their local headers.");
      UnpackByLocalHeaders(unpacker, *file, log);
    }
  } catch (const std::bad_alloc&) {
    Log(log, "Unpacking stopped: out of memory.");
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
