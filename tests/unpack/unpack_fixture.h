// unpack_fixture.h -- a scratch folder per test and a one-call run of the unpacker over bytes.
#ifndef KENDOR_TESTS_UNPACK_UNPACK_FIXTURE_H
#define KENDOR_TESTS_UNPACK_UNPACK_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kendor/unpack/unpack.h"

namespace kendor::unpack::tests {

// A private scratch folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Paths under `root`, relative and sorted; folders end in '/', symbolic links in '@'.
std::vector<std::string> ListTree(const std::filesystem::path& root);

// An event as the tests read it: the message's name, then each argument, each followed by "|":
// "CrcMismatch|sheet.xml|0xDEADBEEF|0x12345678|".
std::string EventLine(const LogEvent& event);

struct UnpackRun {
  bool ok = false;
  UnpackReport report;
  std::vector<std::string> log;  // EventLine of each event
  LogSink Sink() {
    return [this](const LogEvent& event) { log.push_back(EventLine(event)); };
  }

  bool LogHas(std::string_view text) const;
  std::string LogText() const;
  // The outcome of the first member stored under `name`; fails the test when there is none.
  const MemberOutcome& Member(std::string_view name) const;
};

class UnpackTest : public ::testing::Test {
 protected:
  std::filesystem::path ArchivePath() const { return temp_.path() / "archive.zip"; }
  // The unpack folder, nested so that a name escaping it by ".." would still land in temp_.
  std::filesystem::path Out() const { return temp_.path() / "nest" / "out"; }
  // Writes the archive and unpacks it into a fresh Out().
  UnpackRun Unpack(std::string_view archiveBytes, const UnpackLimits& limits = {});
  std::string OutFile(std::string_view relative) const { return ReadFileBytes(Out() / relative); }
  // Everything in the scratch folder outside Out(): only the archive and Out's parents.
  std::vector<std::string> OutsideOut() const;

  TempFolder temp_;
};

}  // namespace kendor::unpack::tests

#endif  // KENDOR_TESTS_UNPACK_UNPACK_FIXTURE_H
