// unpack_fixture.cpp -- a scratch folder per test and a one-call run of the unpacker over bytes.
#include "unpack_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kendor::unpack::tests {

namespace fs = std::filesystem;

// $TMPDIR when set; else memory-backed /dev/shm when there is one, because the sweeps unpack
// thousands of small trees and a disk journal shared with parallel builds makes that crawl.
std::string ScratchBase() {
  // An empty TMPDIR counts as unset.
  const char* base = std::getenv("TMPDIR");
  if (base != nullptr && *base != '\0') return base;
  // access() checks that this process may create and enter entries there.
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return "/tmp";
}

TempFolder::TempFolder() {
  std::string pattern = ScratchBase() + "/kendor-unpack-test-XXXXXX";
  // mkdtemp fills in the six X's in place and creates the folder; a failure throws, so no test
  // runs without its folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string rather than an exception, so a missing
  // output shows up as a content mismatch.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  // trunc drops any earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> entries;
  std::error_code error;
  // With an error_code, a missing root gives an empty list, and an error partway through ends the
  // walk with what was gathered.
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string relative = it->path().lexically_relative(root).generic_string();
    // Tested before is_directory, which follows links: a link to a folder is listed with '@', and
    // the iterator does not descend into it by default.
    if (it->is_symlink()) {
      relative += "@";
    } else if (it->is_directory()) {
      relative += "/";
    }
    entries.push_back(relative);
  }
  // Iteration order is unspecified, so sorting makes the lists comparable with ElementsAre.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string EventLine(const LogEvent& event) {
  // Indexed by the LogMessage value, so the names must stay in the enum's order.
  static const char* const kNames[] = {
      "FolderEntryUnusable", "FolderRenamed",     "Encrypted",
      "UnsupportedMethod",   "FileRenamed",       "NameTaken",
      "SymbolicLink",        "CrcMismatch",       "Cut",
      "DamagedData",         "MemberLimit",       "ArchiveLimitInMember",
      "RatioLimit",          "WriteFailed",       "ArchiveLimitRemaining",
      "ArchiveLimitRest",    "SharedData",        "Summary",
      "CannotOpenArchive",   "CannotOpenFolder",  "DirectoryUnusable",
      "OutOfMemory",         "FolderUnreachable", "FolderNotMade",
      "NameNotOneComponent", "FolderNameTaken",   "NoFreeName",
      "FileNotCreated",      "MemberCountLimit",  "SpaceLimitInMember",
      "SpaceLimitRemaining", "FolderLimit",
  };
  // Fails the build when the number of names differs from the enum's count up to kFolderLimit.
  static_assert(std::size(kNames) == static_cast<std::size_t>(LogMessage::kFolderLimit) + 1);
  std::string line = std::string(kNames[static_cast<std::size_t>(event.message)]) + "|";
  for (const std::string& argument : event.arguments) line += argument + "|";
  return line;
}

bool UnpackRun::LogHas(std::string_view text) const {
  return std::any_of(log.begin(), log.end(), [text](const std::string& line) {
    // A substring match anywhere in a line, so "|name|" also finds an argument in the middle.
    return line.find(text) != std::string::npos;
  });
}

std::string UnpackRun::LogText() const {
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  return text;
}

const MemberOutcome& UnpackRun::Member(std::string_view name) const {
  for (const MemberOutcome& outcome : report.members) {
    // Returns the first match, so later outcomes under the same name are never reached.
    if (outcome.name == name) return outcome;
  }
  // Non-fatal, so the test goes on; the static default outcome lets callers read fields without a
  // dangling reference.
  ADD_FAILURE() << "no member named '" << name << "' in the report";
  static const MemberOutcome kNone;
  return kNone;
}

UnpackRun UnpackTest::Unpack(std::string_view archiveBytes, const UnpackLimits& limits) {
  // Earlier runs within the same test are wiped, so each call starts from an empty Out().
  fs::remove_all(Out());
  fs::create_directories(Out());
  // A new file rather than a truncated one: ext4 flushes a truncated-and-rewritten file on
  // close, which makes the sweeps over thousands of archives crawl.
  fs::remove(ArchivePath());
  WriteFileBytes(ArchivePath(), archiveBytes);
  UnpackRun run;
  // ok holds UnpackArchive's return, while the report is filled through the pointer and the log
  // through the sink.
  run.ok = UnpackArchive(ArchivePath(), Out(), limits, run.Sink(), &run.report);
  return run;
}

std::vector<std::string> UnpackTest::OutsideOut() const {
  std::vector<std::string> outside;
  for (const std::string& entry : ListTree(temp_.path())) {
    // "nest/out/" itself is 9 characters and so counts as outside, which is why
    // kOnlyArchiveOutside lists it; "nest/out/x" is inside.
    bool inside = entry.size() > 9 && entry.rfind("nest/out/", 0) == 0;
    if (!inside) outside.push_back(entry);
  }
  return outside;
}

}  // namespace kendor::unpack::tests
