// run_support.h -- running libtessary.so as a host does, and reading outputs with openpyxl.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kendor/engine_abi.h"

namespace kendor::test {

struct HostMessage {
  int32_t code;
  std::string text;     // log lines, boxes
  int64_t number = -1;  // progress, stage, object count
};

struct RunRecord {
  int32_t result = 0;
  std::vector<HostMessage> messages;
  int64_t stopQueries = 0;  // how many times the run asked whether to stop
  bool Has(int32_t code, const std::string& textPart) const;
  std::vector<int64_t> Stages() const;
};

// One EngineRun of libtessary.so with a recording host; with `stopAfter` >= 0 the host answers
// "stop" from that many stop queries on.
RunRecord RunTessary(const std::string& source, const std::string& destination,
                     int64_t stopAfter = -1, const TOptionsStruct* options = nullptr);

// Watches a folder from another thread while a run uses it: the most bytes its files held at
// once and the most folders it held at once, sampled every few milliseconds until Stop.
class FolderPeakWatch {
 public:
  explicit FolderPeakWatch(std::filesystem::path folder);
  ~FolderPeakWatch() { Stop(); }
  void Stop();
  uint64_t PeakBytes() const { return peakBytes_; }
  uint64_t PeakFolders() const { return peakFolders_; }

 private:
  void Sample();

  std::filesystem::path folder_;
  std::atomic<bool> stop_{false};
  uint64_t peakBytes_ = 0;
  uint64_t peakFolders_ = 0;
  std::thread thread_;  // last: it starts once the members it uses exist
};

// The console's defaults: no blank cells, array and shared formulas, refused formulas as text.
inline constexpr TOptionsStruct kUserOptions{-1, 1033, 0, -1, -1, -1};

// The packages (.xlsx, .xlsm, .xltx, .xltm) of the corpus folder, sorted; empty when there is
// no such folder.
std::vector<std::string> CorpusPackages(const std::string& folder);

// The output of tests/xlsx_engine/workbook_cells.py with these arguments.
std::string RunCellsScript(const std::vector<std::string>& arguments);
// The output of tests/look/cell_look.py with the arguments (throws when it fails).
std::string RunLookScript(const std::vector<std::string>& arguments);

// The faults of the packages' formulas, names and sheet names that make the real application
// drop them (tests/xlsx_engine/saved_formulas.py): a sheet or workbook the package lacks, sheet
// names equal under case folding, argument counts outside the function table, a later
// function without its prefix, a macro-sheet function in a cell. One line each; empty if none.
std::string SavedFormulaFaults(const std::vector<std::string>& packages);

// How an output holds its original's cells (workbook_cells.py compare): the original's
// non-empty cells equal in the output (kind, value or cached result, formula text), how many the
// original has, cells and sheets the output has that the original has not. All -1 for an
// original openpyxl cannot read.
struct CellComparison {
  int64_t matched = -1;
  int64_t total = -1;
  int64_t extraCells = -1;
  int64_t extraSheets = -1;
};
std::vector<CellComparison> CompareCells(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// Log lines of refused formulas ("Error 8") in a run.
int64_t RefusedFormulas(const RunRecord& run);

}  // namespace kendor::test
