// test_support.h -- the ombrel tests' application object, message recorder and scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "communicator.h"
#include "compound_document.h"
#include "default_options.h"
#include "kendor/engine_abi.h"
#include "text_ids.h"

namespace kendor::test {

// Records every message an engine sends; answers stop queries from `stopAfter`.
struct MessageLog {
  struct Message {
    int32_t code;
    std::string text;  // UTF-8 for text messages, the number for progress
  };
  std::vector<Message> messages;
  int64_t stopQueriesBeforeStop = -1;  // -1: never stop
  int64_t stopQueries = 0;

  static int32_t Callback(int32_t code, uintptr_t arg, void* context);
  std::vector<std::string> TextsOf(int32_t code) const;
  bool Has(int32_t code, const std::string& text) const;
};

// A CStgFile whose platform reads fail on chosen sectors (as unreadable media do).
class FailingStgFile : public CStgFile {
 public:
  explicit FailingStgFile(std::set<uint64_t> badOffsets) : badOffsets_(std::move(badOffsets)) {}

 protected:
  ssize_t PlatformRead(void* buffer, std::size_t count, uint64_t offset) override {
    for (uint64_t bad : badOffsets_)
      if (offset <= bad && bad < offset + count) return -1;
    return CStgFile::PlatformRead(buffer, count, offset);
  }
  uint32_t QuerySectorSize() override { return 512; }

 private:
  std::set<uint64_t> badOffsets_;
};

// A private folder removed with its content at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One whole repair run in this process, as the engine entry runs it. Options as kendor-cli
// passes them by default: blank cells off, array and shared formulas on, refused formulas as text.
int32_t RunRepair(const std::string& source, const std::string& destination,
                  MessageLog* log = nullptr, const TOptionsStruct* options = nullptr);

struct Comparison {
  std::string file;
  // "ok", "values-only" (LibreOffice could not convert the original: its formula texts are
  // unknown), "unreadable-original", "unreadable-output"
  std::string status;
  long expected = 0;  // the original's cells plus every cell the output has that it does not
  long matched = 0;   // cells with the same value, type, cached result and formula text
  long extraSheets = 0;
  std::string misses;
};
// Compares repaired outputs with their originals cell by cell through compare_workbooks.py:
// values through xlrd and openpyxl, the original's formula texts through LibreOffice headless,
// which converts every original once per call into a scratch folder.
std::vector<Comparison> CompareWorkbooks(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// Runs /usr/bin/python3 with the script text and arguments; gives its standard output.
std::string RunPython(const std::string& script, const std::vector<std::string>& arguments,
                      int* status = nullptr);
// Runs /usr/bin/python3 with the script file where it stands.
std::string RunPythonFile(const std::string& scriptPath, const std::vector<std::string>& arguments,
                          int* status = nullptr);

}  // namespace kendor::test
