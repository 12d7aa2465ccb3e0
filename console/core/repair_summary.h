// repair_summary.h -- what one repair recovered, tallied from the engine's log and counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kendor::console {

// A count is empty when the engine did not report it: ombrel does not name its sheets in the
// log, neither engine counts single formulas, and only English log lines are recognised.
struct RepairCounts {
  std::optional<uint64_t> sheets;
  std::optional<uint64_t> cells;
  std::optional<uint64_t> formulas;  // cells under the shared and array formula ranges logged
  uint64_t warnings = 0;             // the engine's "Error N:" lines: things it skipped or ignored
};

class RepairTally {
 public:
  void AddLogLine(const std::string& line);
  // The engine's closing object count: tessary counts the worksheets it wrote.
  void SetObjectCount(uint64_t count) { objects_ = count; }
  RepairCounts Counts() const;

 private:
  uint64_t sheetLines_ = 0;
  std::optional<uint64_t> objects_;
  std::optional<uint64_t> cells_;
  std::optional<uint64_t> formulas_;
  uint64_t warnings_ = 0;
};

// "2 sheet(s), 1,200 cell(s), 40 shared or array formula cell(s) recovered; 0 warning(s)", leaving
// out what is unknown.
std::string SummaryText(const RepairCounts& counts);

}  // namespace kendor::console
