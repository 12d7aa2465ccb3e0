// repair_summary.cpp -- recognising the engines' counting log lines.
#include "repair_summary.h"

#include <cstdio>

#include "single_repair.h"

namespace kendor::console {
namespace {

void Add(std::optional<uint64_t>& total, uint64_t amount) { total = total.value_or(0) + amount; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void RepairTally::AddLogLine(const std::string& line) {
  unsigned long long count = 0;
  long r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  int row = 0;
  char tail = 0;
  // ombrel: one line per run of cells in a row, one per formula range
  if (std::sscanf(line.c_str(), "Add %llu cell(s) at row %d%c", &count, &row, &tail) == 3 &&
      tail == '.') {
    Add(cells_, count);
  } else if (std::sscanf(line.c_str(),
                         "Add formulas from row %ld, column %ld to row %ld, column %ld%c", &r1, &c1,
                         &r2, &c2, &tail) == 5 &&
             r2 >= r1 && c2 >= c1) {
    Add(formulas_, static_cast<uint64_t>(r2 - r1 + 1) * static_cast<uint64_t>(c2 - c1 + 1));
  } else if (std::sscanf(line.c_str(), "Totally %llu cell(s) added to the worksheet%c", &count,
                         &tail) == 2) {
    Add(cells_, count);  // tessary, once per worksheet
  } else if (StartsWith(line, "Recovering worksheet \"")) {
    ++sheetLines_;
  } else if (StartsWith(line, "Error ")) {
    ++warnings_;
  }
}

RepairCounts RepairTally::Counts() const {
  RepairCounts counts;
  counts.sheets = objects_           ? objects_
                  : sheetLines_ != 0 ? std::optional<uint64_t>(sheetLines_)
                                     : std::nullopt;
  counts.cells = cells_;
  counts.formulas = formulas_;
  counts.warnings = warnings_;
  return counts;
}

std::string SummaryText(const RepairCounts& counts) {
  std::string recovered;
  auto part = [&](const std::optional<uint64_t>& value, const char* what) {
    if (!value) return;
    recovered += (recovered.empty() ? "" : ", ") + GroupedNumber(*value) + " " + what;
  };
  part(counts.sheets, "sheet(s)");
  part(counts.cells, "cell(s)");
  part(counts.formulas, "shared or array formula cell(s)");
  std::string text = recovered.empty() ? std::string() : recovered + " recovered; ";
  return text + GroupedNumber(counts.warnings) + " warning(s)";
}

}  // namespace kendor::console
