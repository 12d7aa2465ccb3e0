// file_report.h -- one file's outcome as --json prints it, and the exit status it gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "repair_summary.h"
#include "single_repair.h"

namespace kendor::cli {

enum ExitCode { kExitRepaired = 0, kExitNotRepaired = 1, kExitUsage = 2, kExitStopped = 3 };

int ExitStatusFor(console::RepairOutcome outcome);

struct FileReport {
  std::string source;
  std::string destination;
  console::RepairOutcome outcome = console::RepairOutcome::kRefused;
  console::RepairCounts counts;
  uint64_t elapsedMilliseconds = 0;
  std::vector<std::string> log;
  std::vector<std::string> messages;  // refusals and errors that are not in the log
};

// One line of JSON: source, destination, outcome, exitStatus, counts, elapsedMilliseconds,
// messages, log.
std::string JsonReport(const FileReport& report);

// "repaired", "failed", "aborted", "stopped", "refused", "skipped", "not repaired".
const char* OutcomeName(console::RepairOutcome outcome);

}  // namespace kendor::cli
